// qob-browse SCENE COMMAND [ARGS] [--json] [--trace] [--fail-at N]
#include <iostream>

#include "QOBBrowseCommandLine.h"

int main(int argc, char** argv) { return QOBBrowseMain(argc, argv, std::cout, std::cerr); }
