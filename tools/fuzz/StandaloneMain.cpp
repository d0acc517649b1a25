// Runs a fuzz target over files without libFuzzer: every file named, and
// every file in the folders named, is handed to LLVMFuzzerTestOneInput once.
// For checking the targets and replaying their inputs with any compiler:
//   c++ -std=c++20 -I. -Itools/fuzz tools/fuzz/fuzz_X.cpp tools/fuzz/StandaloneMain.cpp <libraries>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
void RunFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::printf("ran %s (%zu bytes)\n", path.string().c_str(), bytes.size());
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    RunFile(entry.path());
        } else {
            RunFile(path);
        }
    }
    return 0;
}
