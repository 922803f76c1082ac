/*
 * Reads the SSET fields at their offsets; the time zone byte goes through int8_t so that zones
 * west of UTC come out negative.
 */
#include "backup/SetDescriptor.h"

namespace orodorev::backup {

SetDescriptor decodeSetDescriptor(ByteView block) {
  SetDescriptor set;
  set.attributes = block.u32(52);
  set.setNumber = block.u16(62);
  set.name = tapeString(block, 64);
  set.description = tapeString(block, 68);
  set.userName = tapeString(block, 76);
  set.startDate = decodeTapeDate(block, 88);
  set.softwareMajor = block.u8(93);
  set.softwareMinor = block.u8(94);
  set.timeZoneQuarterHours = static_cast<int8_t>(block.u8(95));
  return set;
}

}  // namespace orodorev::backup
