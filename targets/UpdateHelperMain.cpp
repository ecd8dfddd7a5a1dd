/*
 * Hands the command line to UpdateHelper::run and returns its exit code.
 */
#include <string>
#include <vector>

#include "updates/helper/UpdateHelper.h"

int main (int argc, char** argv)
{
    std::vector<std::string> arguments (argv, argv + argc);
    return UpdateHelper::run (arguments);
}
