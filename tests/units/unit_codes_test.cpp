#include "units/codes/unit_codes.h"

#include <gtest/gtest.h>

namespace units {
namespace {

// Credit codes whose check characters follow the published rule: the
// weights 3^i mod 31 over the 31-character alphabet.
TEST(UnitCodes, CreditCodesPassOnlyWithTheirCheckCharacter) {
  const struct {
    const char *code;
    bool checkOk;
    bool uscc;
  } cases[] = {
      {"91350100M000100Y43", true, true},   // published example
      {"91350100M000100Y44", false, false}, // wrong check character
      {"91110000600037341L", true, true},
      {"91350100M000100Y56", true, false},  // body's own check character is wrong
      {"9135010OM000100Y43", false, false}, // letter O is outside the alphabet
      {"91350100M000100Y4", false, false},  // 17 characters
      {"", false, false},
      {"00000000000000000#", false, false},
      {"000000000000000000", true, true}, // sum a multiple of 31: check "0"
  };
  for (const auto &c : cases) {
    EXPECT_EQ(tUserIdFunc::UsccCheckCharOk(c.code), c.checkOk) << c.code;
    EXPECT_EQ(tUserIdFunc::IsUscc(c.code), c.uscc) << c.code;
  }
  // Lower-case letters count among the first 17; the 18th is compared as
  // typed, so only a digit check character survives lower case.
  EXPECT_TRUE(tUserIdFunc::UsccCheckCharOk("91350100m000100y43"));
  EXPECT_TRUE(tUserIdFunc::UsccCheckCharOk("91110108MA01AB1C1Y"));
  EXPECT_FALSE(tUserIdFunc::UsccCheckCharOk("91110108MA01AB1C1y"));
}

TEST(UnitCodes, OrganisationCodeCheckCharactersAndCodeParts) {
  const struct {
    const char *body;
    char check;
  } cases[] = {{"D2143569", 'X'}, {"M0001000", '6'}, {"12345678", '8'},
               {"1234567#", '7'}, {"1234567", ' '},  {"1234567*", ' '}};
  for (const auto &c : cases)
    EXPECT_EQ(OrgCodeCheckChar(c.body), c.check) << c.body;
  EXPECT_EQ(OrgCodeCharValue('#'), 36);
  EXPECT_EQ(OrgCodeCharValue('z'), 35);
  EXPECT_EQ(OrgCodeCharValue('-'), -1);

  EXPECT_EQ(tUserIdFunc::AreaCodeOf("91350100M000100Y43"), "350100");
  EXPECT_EQ(tUserIdFunc::ProvinceCodeOf("91350100M000100Y43"), "35");
  EXPECT_EQ(tUserIdFunc::OrgCodeOf("91350100M000100Y43"), "M000100Y4");
  EXPECT_EQ(tUserIdFunc::AreaCodeOf("350100123456789"), "350100123456789");
  EXPECT_EQ(tUserIdFunc::ProvinceCodeOf("350100123456789"), "35");
  EXPECT_EQ(tUserIdFunc::OrgCodeOf("350100123456789"), "123456789");
}

TEST(UnitCodes, ProvinceLevelOrgansByAreaCode) {
  EXPECT_TRUE(IsSeparateCityCode("370200"));
  EXPECT_FALSE(IsSeparateCityCode("370201"));
  EXPECT_FALSE(IsSeparateCityCode("3702"));
  const struct {
    const char *code;
    bool province;
  } cases[] = {{"370200", true},
               {"370100", false},
               {"370000", true},
               {"000000", false},
               {"350100123456789", false}};
  for (const auto &c : cases)
    EXPECT_EQ(IsProvinceLevelOrgan(c.code), c.province) << c.code;
}

} // namespace
} // namespace units
