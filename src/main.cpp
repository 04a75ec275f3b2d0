/*
 * Hands control to startup() and makes its result the exit status.
 */
#include "startup.h"

int main() { return tweenoid::startup(); }
