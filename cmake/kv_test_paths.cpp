#include "cmake/kv_test_paths.h"

const char* KvTestSourceDir() { return KV_TEST_SOURCE_DIR; }
