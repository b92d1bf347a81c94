// Saved programs: NAME.roxu files in one folder, written through a temporary file.
#include "cli/serve/ProgramStore.h"

#include "platform/UserFolders.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

// Keeps programs as files in one folder, with the name as the only key. Load and Save pass a name
// through ProgramNameProblem before building a path from it, and List leaves out files whose names
// fail the same test. The folder is read afresh on each call and the object holds nothing but its
// path. No lock is taken here.
bool NameCharacter(char c) {
    // Plain ranges do not depend on the locale, and the bytes of a non-ASCII letter fall outside
    // them.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_' || c == '.';
}

} // namespace

std::string ProgramNameProblem(const std::string& name) {
    if (name.empty())
        return "a program needs a name";
    if (name.size() > PROGRAM_NAME_MAX_BYTES)
        return "a name of more than " + std::to_string(PROGRAM_NAME_MAX_BYTES) + " bytes";
    // Refuses "..", and keeps names apart from Save's temporary files.
    if (name[0] == '.' || name[0] == ' ')
        return "a name starts with a letter, a digit, - or _";
    // No slash, backslash or colon passes, so the name cannot lead to another folder.
    if (!std::all_of(name.begin(), name.end(), NameCharacter))
        return "a name holds letters, digits, spaces, - _ and . only";
    return "";
}

ProgramStore::ProgramStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::filesystem::path ProgramStore::DefaultFolder() {
    return plat::UserDataFolder() / "roxu" / "programs";
}

std::vector<std::string> ProgramStore::List() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code nothing is thrown for a missing folder: the loop just does not start.
    for (std::filesystem::directory_iterator it(m_folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != PROGRAM_EXTENSION || !it->is_regular_file(ec))
            continue;
        // Only the last extension goes: "walk.v2.roxu" is listed as "walk.v2".
        const std::string name = path.stem().string();
        if (ProgramNameProblem(name).empty())
            names.push_back(name);
    }
    // Save's binary search relies on this order.
    std::sort(names.begin(), names.end());
    return names;
}

bool ProgramStore::Load(const std::string& name, std::string& text, std::string& error) const {
    error = ProgramNameProblem(name);
    if (!error.empty())
        return false;
    std::ifstream in(m_folder / (name + PROGRAM_EXTENSION), std::ios::binary);
    if (!in) {
        error = "no program is saved as " + name;
        return false;
    }
    // Binary mode above keeps the bytes as saved, line ends included.
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool ProgramStore::Save(const std::string& name, std::string_view text, std::size_t maxBytes,
                        std::string& error) {
    error = ProgramNameProblem(name);
    if (!error.empty())
        return false;
    if (text.size() > maxBytes) {
        error = "a program of more than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    const std::filesystem::path path = m_folder / (name + PROGRAM_EXTENSION);
    std::error_code ec;
    const std::vector<std::string> names = List();
    // The limit holds for new names only: with 200 saved, a listed name can still be overwritten.
    if (!std::binary_search(names.begin(), names.end(), name) &&
        names.size() >= PROGRAM_MAX_COUNT) {
        error = "already " + std::to_string(PROGRAM_MAX_COUNT) +
                " programs are saved: save over one of them";
        return false;
    }
    // A failure here is not reported at once; it shows when the temporary file cannot be opened.
    std::filesystem::create_directories(m_folder, ec);
    // The temporary name is no program's name: it starts with a dot.
    const std::filesystem::path temporary = m_folder / ("." + name + ".saving");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing writes out what is still buffered, so a full disk shows in the test below,
        // before the old program is replaced.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            error = "the program could not be written in " + m_folder.string();
            return false;
        }
    }
    // Both names are in the same folder, so the rename replaces the old file in one step without
    // copying.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        error = "the program could not be written in " + m_folder.string();
        return false;
    }
    return true;
}
