// Icons on Win32: the program's icon resource at the large and small sizes, and a paint context.
#include "platform/win32/Win32.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/DialogTemplate.h"
#include "platform/PaintDC.h"
#include "platform/WinApp.h"
#include "platform/win32/Win32Dialog.h"

namespace {

// An .ico file: a directory of images, each with its size and where its bytes are.
#pragma pack(push, 1)
struct IcoHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct IcoEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    DWORD offset;
};
#pragma pack(pop)

constexpr DWORD ICON_FORMAT_VERSION = 0x00030000;
constexpr int ICO_SIZE_256 = 256;

// The image of that size from the icon's bytes, for a program without the icon resource.
NativeHICON IconFromIco(const unsigned char* data, unsigned size, int cx, int cy) {
    if (size < sizeof(IcoHeader))
        return nullptr;
    IcoHeader header;
    memcpy(&header, data, sizeof header);
    const IcoEntry* best = nullptr;
    IcoEntry entries[16];
    const unsigned count = std::min<unsigned>(header.count, 16);
    if (sizeof header + count * sizeof(IcoEntry) > size)
        return nullptr;
    memcpy(entries, data + sizeof header, count * sizeof(IcoEntry));
    for (unsigned i = 0; i < count; ++i) {
        const IcoEntry& e = entries[i];
        const int w = e.width ? e.width : ICO_SIZE_256;
        if (e.offset > size || e.bytes > size - e.offset)
            continue;
        if (!best || (w == cx && (best->width ? best->width : ICO_SIZE_256) != cx))
            best = &e;
    }
    if (!best)
        return nullptr;
    return ::CreateIconFromResourceEx(const_cast<BYTE*>(data + best->offset), best->bytes, TRUE,
                                      ICON_FORMAT_VERSION, cx, cy, LR_DEFAULTCOLOR);
}

NativeHICON LoadAtSize(unsigned id, int cx, int cy) {
    // The resource compiled into the program, as the file manager and the task bar see it.
    if (HANDLE image = ::LoadImageW(win32::Instance(), MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy,
                                    LR_DEFAULTCOLOR | LR_SHARED))
        return static_cast<NativeHICON>(image);
    const unsigned char* data = nullptr;
    unsigned size = 0;
    if (!FindIconResource(id, data, size))
        return nullptr;
    return IconFromIco(data, size, cx, cy);
}

} // namespace

HICON CWinApp::LoadIcon(unsigned nIDResource) const {
    // Loaded once and shared, like a resource icon.
    static std::map<unsigned, IconHandle> loaded;
    if (auto it = loaded.find(nIDResource); it != loaded.end())
        return &it->second;
    NativeHICON large =
        LoadAtSize(nIDResource, ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
    if (!large)
        return nullptr;
    NativeHICON small =
        LoadAtSize(nIDResource, ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON));
    return &loaded.emplace(nIDResource, IconHandle{large, small ? small : large}).first->second;
}

class CPaintDCImpl {
public:
    explicit CPaintDCImpl(HWND hwnd, PAINTSTRUCT& paint) : m_hwnd(hwnd), m_paint(paint) {
        m_hdc = ::BeginPaint(hwnd, &m_paint);
    }
    ~CPaintDCImpl() { ::EndPaint(m_hwnd, &m_paint); }
    HDC Hdc() const { return m_hdc; }

private:
    HWND m_hwnd;
    PAINTSTRUCT& m_paint;
    HDC m_hdc;
};

CPaintDC::CPaintDC(CWnd* pWnd) : m_pImpl(nullptr) {
    // Only while the window answers its paint request can anything be drawn on it.
    DialogImpl* dialog = pWnd ? DialogImplOf(*pWnd) : nullptr;
    HWND hwnd = dialog ? dialog->Handle() : nullptr;
    if (hwnd && dialog->m_painting && !dialog->m_painted) {
        dialog->m_painted = true;
        m_pImpl = new CPaintDCImpl(hwnd, dialog->m_paint);
    }
}

CPaintDC::~CPaintDC() {
    delete m_pImpl;
}

bool CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
    if (!m_pImpl || !hIcon || !m_pImpl->Hdc())
        return false;
    return ::DrawIcon(m_pImpl->Hdc(), x, y, hIcon->large) != FALSE;
}

std::uintptr_t CPaintDC::GetSafeHdc() const {
    return m_pImpl ? reinterpret_cast<std::uintptr_t>(m_pImpl->Hdc()) : 0;
}
