// The test executable's main: GoogleTest's, and the import child's hidden
// mode, since the tests that import mesh files in this process start this
// program again as their import child (see isolated_import.h).
#include <gtest/gtest.h>

#ifdef TWEENOID_IMPORT_CHILD
#include "mesh/isolated_import.h"
#endif

int main(int argc, char** argv) {
#ifdef TWEENOID_IMPORT_CHILD
  int status;
  if (tweenoid::serve_import_child(argc, argv, &status)) return status;
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
