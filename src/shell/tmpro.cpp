// tmpro: the control program of the scoring installation.

#include "shell/StartUp.h"

int main(int argc, char** argv) {
    return tally::RunProgram(argc, argv);
}
