// The checkout the test programs were built from, for the content and the
// tools they read: KV_SOURCE_DIR stands for this call in every test file.
#pragma once

const char* KvTestSourceDir();
