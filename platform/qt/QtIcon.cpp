// Icons on Qt: resource icons read by Qt's ICO reader, and a paint context to draw them.
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <map>

#include "platform/DialogTemplate.h"
#include "platform/PaintDC.h"
#include "platform/WinApp.h"
#include "platform/qt/QtDialogWidget.h"
#include "platform/qt/QtWindow.h"

namespace {

constexpr const char* ICON_FORMAT = "ico";

// Every image of the file, each at its own size.
QIcon IconFromIco(const unsigned char* data, unsigned size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, ICON_FORMAT);
    QIcon icon;
    for (int i = 0; i < reader.imageCount() || i == 0; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage image = reader.read();
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

HICON CWinApp::LoadIcon(unsigned nIDResource) const {
    // Loaded once and shared, like a resource icon.
    static std::map<unsigned, IconHandle> loaded;
    if (auto it = loaded.find(nIDResource); it != loaded.end())
        return &it->second;
    const unsigned char* data = nullptr;
    unsigned size = 0;
    if (!FindIconResource(nIDResource, data, size))
        return nullptr;
    QIcon icon = IconFromIco(data, size);
    if (icon.isNull())
        return nullptr;
    return &loaded.emplace(nIDResource, IconHandle{icon}).first->second;
}

class CPaintDCImpl {
public:
    explicit CPaintDCImpl(QWidget* w) : painter(w) {}
    QPainter painter;
};

CPaintDC::CPaintDC(CWnd* pWnd) : m_pImpl(nullptr) {
    // Only while the window is being painted can anything be drawn on it.
    auto* dialog = pWnd ? dynamic_cast<DialogWidget*>(WidgetOf(*pWnd)) : nullptr;
    if (dialog && dialog->IsPainting())
        m_pImpl = new CPaintDCImpl(dialog);
}

CPaintDC::~CPaintDC() {
    delete m_pImpl;
}

bool CPaintDC::DrawIcon(int x, int y, HICON hIcon) {
    if (!m_pImpl || !hIcon)
        return false;
    const int size = plat::GetSystemMetrics(plat::SM_CXICON);
    hIcon->icon.paint(&m_pImpl->painter, x, y, size, size);
    return true;
}

std::uintptr_t CPaintDC::GetSafeHdc() const {
    return m_pImpl ? reinterpret_cast<std::uintptr_t>(&m_pImpl->painter) : 0;
}
