/*
 * Entry point: passes argc and argv to VarnelCommand::main and returns its exit status.
 */
#include "VarnelCommand.hpp"

int main(int argc, char** argv)
{
    return varnel::VarnelCommand::main(argc, argv);
}
