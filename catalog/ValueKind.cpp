/*
 * Translates a column's system type byte into a ValueKind, answers two yes-or-no questions about a
 * kind, and pulls the number out of a type text. storedKind builds on kindForSystemType, adding
 * the image, hierarchyid and geometry cases and turning kNoSqlType into kNVarChar; the two
 * predicates and the two parsers stand alone.
 */
#include "catalog/ValueKind.h"

#include <cstdlib>

namespace orodorev {

// Any byte not listed, 0 included, comes back as kChar.
ValueKind kindForSystemType(uint8_t systemType) {
  switch (systemType) {
    case 127: return kBigInt;
    case 173: return kBinary;
    case 104: return kBit;
    case 61: return kDateTime;
    case 40: return kDate;
    case 41: return kTime;
    case 42: return kDateTime2;
    case 43: return kDateTimeOffset;
    case 56: return kInt;
    case 239: return kNChar;
    case 231: return kNVarChar;
    case 52: return kSmallInt;
    case 48: return kTinyInt;
    case 36: return kUniqueIdentifier;
    case 165: return kVarBinary;
    case 167: return kVarChar;
    case 232: return kNoSqlType;
    case 99: return kNText;
    case 98: return kSqlVariant;
    case 60: return kMoney;
    case 62: return kFloat;
    case 108: return kNumeric;
    case 106: return kDecimal;
    case 34: return kText;
    case 35: return kText;
    case 58: return kSmallDateTime;
    case 59: return kReal;
    case 122: return kSmallMoney;
    case 189: return kTimestamp;
    case 240: return kClrType;
    case 241: return kXml;
    default: return kChar;
  }
}

ValueKind storedKind(uint8_t systemType, int32_t userType) {
  // Checked before the lookup because kindForSystemType maps 34 to kText; here the same byte
  // yields kImage instead.
  if (systemType == 34) return kImage;
  ValueKind kind = kindForSystemType(systemType);
  // Only CLR columns are refined by user type: storedKind(240, 128) gives kHierarchyId,
  // storedKind(240, 129) kGeometry, and storedKind(240, 130) stays kClrType.
  if (kind == kClrType && userType == 128) return kHierarchyId;
  if (kind == kClrType && userType == 129) return kGeometry;
  // So storedKind(232, any user type) returns kNVarChar, and kNoSqlType never leaves this
  // function.
  if (kind == kNoSqlType) return kNVarChar;
  return kind;
}

bool kindHasDeclaredLength(int32_t kind) {
  switch (kind) {
    case kBinary: case kChar: case kNChar: case kNumeric: case kDecimal:
    case kNVarChar: case kNoSqlType: case kText: case kClrType: case kXml:
      return true;
    default:
      return false;
  }
}

bool kindIsVariable(int32_t kind) {
  switch (kind) {
    case kNVarChar: case kNoSqlType: case kText: case kClrType: case kXml:
    case kUniqueIdentifier: case kVarBinary: case kVarChar: case kNText: case kSqlVariant:
    case kImage: case kHierarchyId: case kGeometry:
      return true;
    default:
      // Any value past kXml, 35 and up, counts as variable without being listed.
      return kind > kXml;
  }
}

int32_t declaredLengthOf(const std::string& typeText) {
  size_t open = typeText.find('(');
  // The number is read from just after the first "(" with no check for a ")": "varchar(50)" gives
  // 50, while "varchar(max)" and a text with no bracket give 0.
  if (open == std::string::npos) return 0;
  return static_cast<int32_t>(std::strtol(typeText.c_str() + open + 1, nullptr, 10));
}

int32_t declaredByteCount(const std::string& typeText) {
  size_t open = typeText.find('(');
  size_t close = typeText.find(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return 0;
  // The number ends at the closing parenthesis at the latest: no copy of it is needed.
  // Up to nine plain digits, the usual case, are read here; anything else as strtol does.
  const char* digits = typeText.c_str() + open + 1;
  int32_t value = 0;
  int count = 0;
  for (; count < 10 && digits[count] >= '0' && digits[count] <= '9'; ++count) value = value * 10 + (digits[count] - '0');
  // One to nine digits always fit in int32_t. With no digit right after "(" (a space, a sign,
  // "max") or with ten or more digits, strtol reads instead: "( 12)" gives 12, "(max)" gives 0.
  if (count > 0 && count < 10) return value;
  return static_cast<int32_t>(std::strtol(digits, nullptr, 10));
}

}  // namespace orodorev
