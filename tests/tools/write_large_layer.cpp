// Writes a point layer of many features through the program's layer output,
// the way a routine does; the layer-replacement test kills it half-way.
//
//   write_large_layer <path> <features> [code]
//
// code is the output code (2 shapefile, 4 BNA, 8 MIF, 16 KML; 2 by default).
// Prints "writing" once the layer is open and "done" when it is complete.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "data/formats/FileOutput.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PATH FEATURES [CODE]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const long features = std::strtol(argv[2], nullptr, 10);
    const int code = argc > 3 ? std::atoi(argv[3]) : 2;
    try {
        CFileOutput output("", path, code);
        output.Open(1, true, false, false);
        std::printf("writing\n");
        std::fflush(stdout);
        for (long i = 0; i < features; ++i) {
            const double point[2] = {1000.0 + static_cast<double>(i % 1000), 2000.0 + static_cast<double>(i / 1000)};
            if (output.WriteShapeWithValue(std::to_string(i), 1, point, static_cast<double>(i), 0) != 1)
                return 1;
        }
        output.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("done\n");
    return 0;
}
