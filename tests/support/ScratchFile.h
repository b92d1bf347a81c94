// A file of a test's own in the temporary folder, with the bytes it is given, removed with
// the object.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace testing_support {

class ScratchFile {
public:
    explicit ScratchFile(const std::string& bytes) {
        // Tests run side by side in processes of their own: a random part keeps them apart.
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("roxu-scratch-" + std::to_string(random()) + "-" + std::to_string(s_files++));
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string Path() const { return m_path.string(); }

private:
    static inline int s_files = 0;
    std::filesystem::path m_path;
};

} // namespace testing_support
