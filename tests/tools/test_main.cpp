// The main of the companion libraries' test executables: GoogleTest's, and
// the import child's hidden mode first, since the tests that import mesh
// files in their own process start this program again as their import
// child (see mesh/isolated_import.h), as the companion programs do.
#include <gtest/gtest.h>

#include "mesh/isolated_import.h"

int main(int argc, char** argv) {
  int status;
  if (tweenoid::serve_import_child(argc, argv, &status)) return status;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
