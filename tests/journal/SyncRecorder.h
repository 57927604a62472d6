#pragma once
// Every fsync this test program makes, by the file or folder it was made on. The program defines
// fsync itself (SyncRecorder.cpp), ahead of the C library's, so the journal store's calls are
// seen as they are, with no seam in the store for it.
#include <filesystem>
#include <vector>

// Forgets the calls so far.
void ForgetSyncs();
// How many calls so far were made on the file or folder at `path`.
int SyncsOf(const std::filesystem::path& path);
