// velquorin-config: reads and writes the gateway's configuration without the desktop dialog.
#include <iostream>
#include <string>
#include <vector>

#include "apps/config/ConfigTool.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return ConfigTool::run(args, std::cout, std::cerr);
}
