/*
 * The entry point passes the command line unchanged to WinMain.
 */
#include "app/shell/Okno1.h"

int main(int argc, char** argv) { return WinMain(argc, argv); }
