/*
 * Passes the arguments to runApplication and exits with its result.
 */
#include "app/application.h"

int main(int argc, char** argv)
{
    return pelmo::runApplication(argc, argv);
}
