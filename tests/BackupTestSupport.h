#pragma once
// Pages and backups made for the backup reader's tests.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/BackupWriter.h"

namespace orodorev::test {

using PageBytes = std::vector<uint8_t>;

// Pages of one data file carrying their own address and a checksum: numbers from 0 to
// count-1 but for those in `missing`; bodies a function of the number and the version:
// text of a small alphabet in no repeating order (a page checksum, a XOR of words, can
// miss a wrong copy of a repeating pattern), every seventh page of bytes that do not
// compress.
std::vector<PageBytes> generatedPages(int32_t count, int version = 0, const std::vector<int32_t>& missing = {4, 5},
                                      int16_t fileId = 1);

// Writes one set holding pages (and, when given, a second stream holding again) to path.
void writeBackup(const std::string& path, const sample::BackupMediaOptions& media, const sample::BackupSetOptions& set,
                 const std::vector<PageBytes>& pages, const std::vector<PageBytes>& again = {});

// Folder of the real backups beside the checkout.
std::string backupsDir();

}  // namespace orodorev::test
