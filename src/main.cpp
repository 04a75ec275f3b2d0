#include "platform/extended.h"

int main() {
  tweenoid::ensure_extended_mode();
  return 0;
}
