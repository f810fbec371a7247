// The process entry of tessary-desktop.

#include "shell/TessaryApp.h"

int main(int argc, char** argv) {
    return tessary::shell::TessaryApp::main(argc, argv);
}
