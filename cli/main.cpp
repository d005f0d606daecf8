#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

#include "Cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    tarnwick::STCliEnvironment environment;
    environment.bProgressLine = ::isatty(STDERR_FILENO) == 1;
    struct winsize size {};
    if (environment.bProgressLine && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        environment.nTerminalWidth = size.ws_col;
    return tarnwick::RunCli(args, std::cout, std::cerr, environment);
}
