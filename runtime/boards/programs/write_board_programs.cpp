// Writes the image of every board program into the folder given, under the
// program's file name, for the runtime to carry in its read-only data.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "kova/board_program_image.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUTPUT_FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const kova::board_programs::BoardProgram& program : kova::board_programs::kBoardPrograms) {
    const std::vector<std::uint8_t> image = kova::board_programs::MakeBoardProgramImage(program);
    const std::filesystem::path path = folder / program.file_name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    if (!file.flush()) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
