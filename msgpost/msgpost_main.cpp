#include "kestrum_msgpost.h"

int main(int argc, char** argv) { return msgpost::msgpost_main(argc, argv); }
