// Rows of report tables read and written through the access interfaces.
#include "exchange/access/row_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fs/files.h"
#include "platform/rtl/exception.h"
#include "platform/xbase/d4api.h"
#include "platform/xbase/data4.h"
#include "taskmodel/tables/report_table.h"
#include "taskmodel/tables/rp_dataset.h"
#include "tests/exchange/access_fixture.h"

namespace exchangetest {
namespace {

using exchange::IRpReportData;
using exchange::IRpReportData2;

TEST(RowAccess, FixedRowsKeepValuesNullsMemosAndGbkTexts) {
  AccessSession session(AccessTask());
  IRpReportData *zb = session.Access().GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  struct Case {
    const char *what;
    std::string got, want;
  } reads[] = {
      {"number", zb->GetValue(0), "100.5"},
      {"GBK text", zb->GetValue(1), "甲的备注"},
      {"memo", zb->GetValue(2), "长说明：第一行"},
      {"by cell name", zb->GetFieldValue("B3"), "甲的备注"},
      {"key column", zb->GetFieldValue("USERID"), "0001"},
      {"lower-case name is a cell reference", zb->GetFieldValue("userid"), ""},
      {"BBQ reads empty", zb->GetFieldValue("BBQ"), ""},
      {"period", zb->GetBbq(), AccessPeriod1},
      {"user name only on the unit report", zb->GetUserName(), ""},
      {"float", std::to_string(static_cast<double>(zb->GetFloat(0))), "100.500000"},
      {"float of a text cell", std::to_string(static_cast<double>(zb->GetFloat(1))), "0.000000"},
  };
  for (const Case &c : reads)
    EXPECT_EQ(c.got, c.want) << c.what;

  // A record of nulls reads empty; written values come back.
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0002", "0"));
  EXPECT_EQ(zb->GetValue(0) + zb->GetValue(1) + zb->GetValue(2), "");
  zb->SetValue(1, "乙的备注");
  zb->SetValue(2, std::string(300, 'x'));
  zb->SetFloat(0, 7.25L);
  zb->SetFloat(1, 9.0L); // a text cell is left alone
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0002", "0"));
  EXPECT_EQ(zb->GetValue(0), "7.25");
  EXPECT_EQ(zb->GetValue(1), "乙的备注");
  EXPECT_EQ(zb->GetValue(2), std::string(300, 'x'));
  zb->SetValue(0, "");
  EXPECT_EQ(zb->GetValue(0), "") << "an empty text stores null";
}

TEST(RowAccess, DataCellIndexesOutsideTheListAreRefused) {
  AccessSession session(AccessTask());
  IRpReportData *zb = session.Access().GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  for (int index : {-1, 3, 1000}) {
    EXPECT_THROW(zb->GetValue(index), rtl::Exception) << index;
    EXPECT_THROW(zb->SetValue(index, "1"), rtl::Exception) << index;
    EXPECT_THROW(zb->GetFloat(index), rtl::Exception) << index;
    EXPECT_EQ(zb->GetCellValue(index), "") << index;
  }
  try {
    zb->SetValue(3, "1");
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message.rfind(exchange::DataCellIndexText, 0), 0u) << e.Message;
  }
  EXPECT_EQ(zb->GetValue(0), "100.5") << "the record is untouched";
}

TEST(RowAccess, RecordsAreAppendedLocatedByPrefixAndDeleted) {
  AccessSession session(AccessTask());
  exchange::ITask &task = session.Access();
  IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Append(AccessPeriod2, "0005", "0", "戊厂"));
  zb->SetValue(1, "新");
  EXPECT_EQ(zb->GetUserId(), "0005");
  EXPECT_TRUE(zb->Locate(AccessPeriod2, "0005", "0"));
  EXPECT_EQ(zb->GetValue(0), "") << "other fields start null";

  // A period code alone finds the period's records, in key order.
  std::vector<std::string> units;
  for (bool found = zb->Seek(AccessPeriod1); found; found = zb->SeekNext(AccessPeriod1))
    units.push_back(zb->GetUserId());
  EXPECT_EQ(units, (std::vector<std::string>{"0001", "0002", "9000"}));

  int recNo = zb->GetRecNo();
  EXPECT_TRUE(zb->GotoRecNo(recNo));
  EXPECT_FALSE(zb->GotoRecNo(0));
  EXPECT_FALSE(zb->GotoRecNo(100000));

  ASSERT_TRUE(zb->Locate(AccessPeriod2, "0005", "0"));
  zb->Delete();
  EXPECT_FALSE(zb->Locate(AccessPeriod2, "0005", "0"));
  int before = zb->GetRecordCount();
  zb->Pack();
  EXPECT_EQ(zb->GetRecordCount(), before - 1);

  // The unit report's own columns.
  IRpReportData *dwxx = task.GetUnitReport()->GetData();
  ASSERT_TRUE(dwxx->SeekUnit(AccessPeriod1, "0002"));
  EXPECT_EQ(dwxx->GetUserName(), "乙厂");
  EXPECT_EQ(dwxx->GetFieldValue("USERNAME"), "乙厂");
  EXPECT_FALSE(zb->SeekUnit(AccessPeriod1, "0002")) << "only on the unit report";
}

// A record appended open takes its values before it is written; whatever
// reaches the table next writes it first, once, so nothing of it is lost.
TEST(RowAccess, AnOpenAppendIsWrittenWithItsValuesBeforeAnythingReachesTheTable) {
  AccessSession session(AccessTask());
  IRpReportData *zb = session.Access().GetReportByName("ZB")->GetData();
  struct Case {
    const char *what, *unit;
    std::function<void()> reach;
    int records = 1; // the records the case adds
  } cases[] = {
      {"post", "0101", [&] { zb->Post(); }},
      {"a seek", "0102", [&] { EXPECT_TRUE(zb->Locate(AccessPeriod1, "0001", "0")); }},
      {"the record number", "0103", [&] { EXPECT_GT(zb->GetRecNo(), 0); }},
      {"the table itself", "0104", [&] { zb->GetTable()->First(); }},
      {"a walk", "0105", [&] { EXPECT_TRUE(zb->First()); }},
      {"the next open append", "0106",
       [&] { ASSERT_TRUE(zb->AppendOpen(AccessPeriod2, "0199", "0", "")); }, 2},
  };
  for (const Case &c : cases) {
    const int count = zb->GetTable()->RecordCount();
    ASSERT_TRUE(zb->AppendOpen(AccessPeriod2, c.unit, "0", "")) << c.what;
    zb->SetValue(0, "12.5");
    zb->SetValue(1, "新的备注");
    zb->SetValue(2, std::string(300, 'm'));
    EXPECT_EQ(zb->GetValue(1) + zb->GetUserId(), std::string("新的备注") + c.unit)
        << c.what << ": the open record reads as written";
    c.reach();
    zb->Post();
    EXPECT_EQ(zb->GetTable()->RecordCount(), count + c.records) << c.what;
    ASSERT_TRUE(zb->Locate(AccessPeriod2, c.unit, "0")) << c.what;
    EXPECT_EQ(zb->GetValue(0) + "|" + zb->GetValue(1) + "|" + zb->GetValue(2),
              "12.5|新的备注|" + std::string(300, 'm'))
        << c.what;
  }
  zb->Post(); // nothing open: nothing happens
  EXPECT_TRUE(zb->Locate(AccessPeriod2, "0199", "0")) << "the last open append was written";
}

// An open record whose table moved outside the access (which abandons the
// engine's append) is refused when it is written, never passed over as
// written; one dropped on purpose is forgotten. Either way the access goes
// on with the table as it stands.
TEST(RowAccess, AnOpenAppendLostBeforeItsPostIsRefusedUnlessDropped) {
  AccessSession session(AccessTask());
  IRpReportData *zb = session.Access().GetReportByName("ZB")->GetData();
  taskmodel::TRpDataset *table = zb->GetTable();
  const long count = table->RecordCount();
  struct Case {
    const char *what, *unit;
    std::function<void()> end;
  } cases[] = {
      {"post", "0111",
       [&] {
         try {
           zb->Post();
           ADD_FAILURE() << "the lost record was taken as written";
         } catch (const rtl::Exception &e) {
           EXPECT_EQ(e.Message, std::string(exchange::OpenRecordLostText) + "ZB");
         }
       }},
      {"a seek", "0112",
       [&] { EXPECT_THROW(zb->Locate(AccessPeriod1, "0001", "0"), rtl::Exception); }},
      {"dropped", "0113", [&] { zb->DropOpen(); }},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(zb->AppendOpen(AccessPeriod2, c.unit, "0", "")) << c.what;
    zb->SetValue(0, "3");
    table->First(); // the engine's table moved by someone else
    c.end();
    zb->Post(); // nothing left open
    EXPECT_EQ(table->RecordCount(), count) << c.what;
    EXPECT_FALSE(zb->Locate(AccessPeriod2, c.unit, "0")) << c.what;
  }
  // Dropped while the engine still appends: the next move abandons it.
  ASSERT_TRUE(zb->AppendOpen(AccessPeriod2, "0114", "0", ""));
  zb->DropOpen();
  EXPECT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(zb->GetValue(0), "100.5");
  EXPECT_EQ(table->RecordCount(), count);
  ASSERT_TRUE(zb->AppendOpen(AccessPeriod2, "0115", "0", ""));
  zb->Post();
  EXPECT_EQ(table->RecordCount(), count + 1) << "appends go on";
}

// A row's values written in one call are those written one by one: cells
// in any order, an index below 0 passed over, a document stored from its
// hex text, a graphic cell left out; an index outside the list raises
// after the cells before it were written.
TEST(RowAccess, ARowWrittenAtOnceHoldsWhatCellByCellWritesGive) {
  samples::builder::BuiltTask spec = AccessTask();
  spec.reports.push_back({"FJ",
                          "附件表",
                          taskmodel::rkFixed,
                          {{"金额", taskmodel::dtNumeric, 14, 2, "", ""},
                           {"附件", taskmodel::dtDocument, 10, 0, "", ""},
                           {"图", taskmodel::dtGraphic, 10, 0, "", ""},
                           {"摘要", taskmodel::dtChar, 20, 0, "", ""}},
                          {}});
  AccessSession session(spec);
  IRpReportData *fj = session.Access().GetReportByName("FJ")->GetData();
  const int cells[] = {3, -1, 0, 1, 2};
  const std::string values[] = {"摘要文字", "9", "-12.5", "414243", "图"};
  for (const char *unit : {"0201", "0202"}) {
    ASSERT_TRUE(fj->AppendOpen(AccessPeriod2, unit, "0", ""));
    if (unit == std::string("0202"))
      fj->SetValues(cells, values, std::size(cells));
    else
      for (std::size_t k = 0; k < std::size(cells); ++k)
        if (cells[k] >= 0)
          fj->SetValue(cells[k], values[k]);
    fj->Post();
  }
  std::string read[2];
  for (int u = 0; u < 2; ++u) {
    ASSERT_TRUE(fj->Locate(AccessPeriod2, u ? "0202" : "0201", "0"));
    for (int cell = 0; cell < 4; ++cell)
      read[u] += fj->GetValue(cell) + "|";
  }
  EXPECT_EQ(read[0], "-12.5|414243||摘要文字|");
  EXPECT_EQ(read[1], read[0]);

  ASSERT_TRUE(fj->AppendOpen(AccessPeriod2, "0203", "0", ""));
  const int bad[] = {0, 4, 3};
  const std::string more[] = {"7", "8", "不写"};
  try {
    fj->SetValues(bad, more, std::size(bad));
    ADD_FAILURE() << "an index outside the list was taken";
  } catch (const rtl::Exception &e) {
    EXPECT_EQ(e.Message.rfind(exchange::DataCellIndexText, 0), 0u) << e.Message;
  }
  EXPECT_EQ(fj->GetValue(0) + "|" + fj->GetValue(3), "7|");
  fj->Post();
}

TEST(RowAccess, UnitsAreReachedByListedRecordsOnlyWhileTheyHoldTheirKeys) {
  AccessSession session(AccessTask());
  IRpReportData *zb = session.Access().GetReportByName("ZB")->GetData();
  exchange::TListedUnitRecords listed;
  zb->ListUnitRecords(listed);
  const int width = zb->GetUserIdLength();
  // The records listed for a unit: its one record, 0 for none, -1 for more
  // (a tag that is not unique).
  auto at = [width, &listed](const char *bbq, const char *unit) -> long {
    const std::size_t found = listed.Find(taskmodel::MakeUnitKey(bbq, unit, "0", width));
    if (found == listed.Units())
      return 0;
    return listed.End(found) - listed.Begin(found) == 1 ? *listed.Begin(found) : -1;
  };
  ASSERT_NE(at(AccessPeriod1, "0001"), 0);
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(at(AccessPeriod1, "0001"), zb->GetRecNo()) << "the record a seek finds";
  EXPECT_EQ(at(AccessPeriod2, "0001"), 0) << "a unit without a return";
  EXPECT_EQ(at(AccessPeriod1, "0001"), zb->GetRecNo()) << "found again out of order";

  // The records are listed; then 0001's return is deleted and written anew
  // at the end, and a second return of 0002 appears.
  const long old1 = at(AccessPeriod1, "0001");
  const long old2 = at(AccessPeriod1, "0002");
  zb->Delete();
  ASSERT_TRUE(zb->Append(AccessPeriod1, "0001", "0", ""));
  zb->SetValue(0, "5");
  ASSERT_TRUE(zb->Append(AccessPeriod1, "0002", "0", ""));
  zb->GetTable()->Flush();
  struct Case {
    const char *what;
    long recNo;
    const char *unit, *value;
  } cases[] = {
      {"a deleted record is passed over for the seek", old1, "0001", "5"},
      {"a record of another unit is passed over", old2, "0001", "5"},
      {"no listed record", 0, "0001", "5"},
      {"the listed record", old1 == old2 ? 0 : old2, "0002", ""},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(zb->LocateAt(c.recNo, AccessPeriod1, c.unit, "0")) << c.what;
    EXPECT_EQ(zb->GetUserId(), c.unit) << c.what;
    EXPECT_EQ(zb->GetValue(0), c.value) << c.what;
  }
  EXPECT_FALSE(zb->LocateAt(0, AccessPeriod2, "0001", "0")) << "no return";
  zb->ListUnitRecords(listed);
  EXPECT_EQ(at(AccessPeriod1, "0001"), zb->GetTable()->RecordCount() - 1);
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0002", "0"));
  EXPECT_EQ(at(AccessPeriod1, "0002"), zb->GetRecNo()) << "a key two records hold: as a seek";
}

// A unit reached through its listing takes the record image the listing
// read only while nobody wrote the table since: another clerk's change,
// made through a table of their own after the listing, is what is read.
TEST(RowAccess, AListedUnitIsReadAsAnotherClerkLeftIt) {
  AccessSession session(AccessTask());
  IRpReportData *zb = session.Access().GetReportByName("ZB")->GetData();
  exchange::TListedUnitRecords listed;
  zb->ListUnitRecords(listed);
  const std::string key = taskmodel::MakeUnitKey(AccessPeriod1, "0001", "0", zb->GetUserIdLength());
  ASSERT_LT(listed.Find(key), listed.Units());
  ASSERT_FALSE(listed.Image(listed.Begin(listed.Find(key))).empty()) << "images are kept";
  const auto read = [&] {
    zb->GotoRecNo(*listed.Begin(listed.Find(key)) == 1 ? 2 : 1); // away from the unit
    EXPECT_TRUE(zb->LocateListed(listed, listed.Find(key), AccessPeriod1, "0001", "0"));
    return zb->GetValue(0);
  };
  EXPECT_EQ(read(), "100.5") << "as listed";

  exchange::TRpDataCellInfo cell;
  ASSERT_TRUE(session.Access().GetReportByName("ZB")->GetDataCellInfo(0, cell));
  xbase::Code4 clerk;
  xbase::Data4 *other = xbase::d4open(&clerk, zb->GetTable()->Handle()->FileName());
  ASSERT_NE(other, nullptr) << clerk.errorText;
  ASSERT_EQ(xbase::d4go(other, *listed.Begin(listed.Find(key))), 0);
  xbase::f4assign(xbase::d4field(other, cell.FieldName), "7.25");
  ASSERT_EQ(xbase::d4flush(other), 0);
  EXPECT_EQ(read(), "7.25") << "another clerk's write after the listing";
  xbase::d4close(other);
}

// A listing of keys alone (what a package's walk asks for) finds every
// unit's records as the full listing does, keeps no image, and a unit
// located through it is read from the table as it stands.
TEST(RowAccess, AListingOfKeysAloneFindsTheSameRecordsAndReadsThemFromTheTable) {
  AccessSession session(AccessTask());
  IRpReportData *zb = session.Access().GetReportByName("ZB")->GetData();
  exchange::TListedUnitRecords full, keys;
  zb->ListUnitRecords(full);
  zb->ListUnitRecords(keys, false);
  ASSERT_GT(keys.Units(), 0u);
  ASSERT_EQ(keys.Units(), full.Units());
  for (std::size_t unit = 0; unit < keys.Units(); ++unit) {
    EXPECT_EQ(keys.Key(unit), full.Key(unit));
    EXPECT_EQ(std::vector<long>(keys.Begin(unit), keys.End(unit)),
              std::vector<long>(full.Begin(unit), full.End(unit)));
    EXPECT_TRUE(keys.Image(keys.Begin(unit)).empty()) << "no image is kept";
  }
  const std::string key = taskmodel::MakeUnitKey(AccessPeriod1, "0001", "0", zb->GetUserIdLength());
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  zb->SetValue(0, "8.5");
  zb->Post();
  zb->GotoRecNo(*keys.Begin(keys.Find(key)) == 1 ? 2 : 1); // away from the unit
  ASSERT_TRUE(zb->LocateListed(keys, keys.Find(key), AccessPeriod1, "0001", "0"));
  EXPECT_EQ(zb->GetValue(0), "8.5") << "written after the listing";
}

// A listing taken in one go holds what adding its records one by one
// holds: a key two records hold makes one unit, keys that fall leave it
// not rising, and each record keeps its image (none where one is missing).
TEST(RowAccess, AListingTakenInOneGoHoldsWhatAddingItsRecordsOneByOneDoes) {
  struct Case {
    const char *what;
    std::vector<std::string> keys;
    std::size_t images; // how many records have one
  } cases[] = {
      {"one record a unit", {"a1", "a2", "b1", "c3"}, 4},
      {"keys two and three records hold", {"a1", "a1", "b1", "b1", "b1", "c2"}, 6},
      {"keys that fall", {"b1", "a1", "a1", "c1", "c1"}, 5},
      {"an image missing", {"a1", "b1", "c1"}, 2},
      {"nothing listed", {}, 0},
  };
  for (const Case &c : cases)
    for (const bool images : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (images ? ", with images" : ""));
      exchange::TListedUnitRecords one, all;
      std::string keys;
      std::vector<long> recNos;
      xbase::TRecordImages bytes;
      for (std::size_t i = 0; i < c.keys.size(); ++i) {
        keys += c.keys[i];
        recNos.push_back(static_cast<long>(100 - i));
        if (i < c.images)
          for (const char ch : "im" + std::to_string(i) + "#")
            bytes.push_back(ch);
      }
      const xbase::TListedState state{7, 2, true};
      for (exchange::TListedUnitRecords *listed : {&one, &all}) {
        listed->Reset(2);
        if (images)
          listed->KeepImages(bytes, 4, state);
      }
      for (std::size_t i = 0; i < c.keys.size(); ++i)
        one.Add(c.keys[i], recNos[i], images ? i : exchange::TListedUnitRecords::NoImage);
      all.AddAll(std::move(keys), std::move(recNos), images);

      ASSERT_EQ(all.Units(), one.Units());
      EXPECT_EQ(all.Rising(), one.Rising());
      EXPECT_EQ(all.State().kept, one.State().kept);
      for (std::size_t unit = 0; unit < one.Units(); ++unit) {
        EXPECT_EQ(all.Key(unit), one.Key(unit)) << unit;
        ASSERT_EQ(std::vector<long>(all.Begin(unit), all.End(unit)),
                  std::vector<long>(one.Begin(unit), one.End(unit)))
            << unit;
        for (const long *at = one.Begin(unit), *got = all.Begin(unit); at != one.End(unit);
             ++at, ++got)
          EXPECT_EQ(all.Image(got), one.Image(at)) << *at;
      }
    }
}

// A unit is taken from its listed record only while that record still
// holds the unit's key: another clerk who gave the record to another unit
// after the listing leaves the unit to the seek. The unit the object keeps
// follows every move, listed, sought or by number.
TEST(RowAccess, AListedUnitIsTakenOnlyFromARecordThatStillHoldsItsKey) {
  AccessSession session(AccessTask());
  auto *zb =
      dynamic_cast<exchange::TRpSombrinData *>(session.Access().GetReportByName("ZB")->GetData());
  ASSERT_NE(zb, nullptr);
  exchange::TListedUnitRecords keys;
  zb->ListUnitRecords(keys, false);
  const int width = zb->GetUserIdLength();
  const std::string key1 = taskmodel::MakeUnitKey(AccessPeriod1, "0001", "0", width),
                    key2 = taskmodel::MakeUnitKey(AccessPeriod1, "0002", "0", width);
  ASSERT_LT(keys.Find(key1), keys.Units());
  ASSERT_LT(keys.Find(key2), keys.Units());
  const long record2 = *keys.Begin(keys.Find(key2));
  const auto walkTo = [&](const char *unit, const std::string &key) {
    return zb->LocateListed(keys, keys.Find(key), AccessPeriod1, unit, "0");
  };
  struct Step {
    const char *what;
    std::function<bool()> move;
    bool found;
    std::string unitKey;
  } steps[] = {
      {"listed", [&] { return walkTo("0001", key1); }, true, key1},
      {"sought", [&] { return zb->Locate(AccessPeriod1, "0002", "0"); }, true, key2},
      {"listed again", [&] { return walkTo("0001", key1); }, true, key1},
      {"gone to by number", [&] { return zb->GotoRecNo(static_cast<int>(record2)); }, true, key2},
      {"listed, the first unit", [&] { return walkTo("0001", key1); }, true, key1},
      {"listed, the next unit", [&] { return walkTo("0002", key2); }, true, key2},
  };
  for (const Step &step : steps) {
    EXPECT_EQ(step.move(), step.found) << step.what;
    EXPECT_EQ(zb->CurrentKey(), step.unitKey) << step.what;
  }

  // Another clerk gives 0001's listed record to unit 0009.
  xbase::Code4 clerk;
  xbase::Data4 *other = xbase::d4open(&clerk, zb->GetTable()->Handle()->FileName());
  ASSERT_NE(other, nullptr) << clerk.errorText;
  ASSERT_EQ(xbase::d4go(other, *keys.Begin(keys.Find(key1))), 0);
  xbase::f4assign(xbase::d4field(other, "USERID"), "0009");
  ASSERT_EQ(xbase::d4flush(other), 0);
  xbase::d4close(other);
  EXPECT_FALSE(walkTo("0001", key1)) << "the record is 0009's now";
  EXPECT_TRUE(walkTo("0002", key2));
  EXPECT_EQ(zb->GetUserId(), "0002");
}

TEST(RowAccess, ListedRowsAreWhatEachUnitsWalkVisitsUntilTheTableChanges) {
  AccessSession session(AccessTask());
  IRpReportData2 *mx = session.Access().GetReportByName("MX")->GetData2();
  // 0002 gets a row, then 0001 one more after it in the file; 0001's
  // second row becomes a total row.
  ASSERT_TRUE(mx->AppendRow(AccessPeriod1, "0002", "0"));
  mx->SetValue(0, "乙的行");
  ASSERT_TRUE(mx->AppendRow(AccessPeriod1, "0001", "0"));
  mx->SetValue(0, "甲的新行");
  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, "0001", "0", true));
  ASSERT_TRUE(mx->FirstRow() && mx->NextRow());
  mx->SetIshj("1");
  mx->GetTable()->Flush();
  auto walk = [&](const exchange::TListedUnitRows *rows, const char *unit, bool totals) {
    std::vector<std::string> seen;
    const bool first = rows ? mx->FirstListedRow(*rows, {}, AccessPeriod1, unit, "0", totals)
                            : mx->LocateEx(AccessPeriod1, unit, "0", totals) && mx->FirstRow();
    for (bool more = first; more; more = mx->NextRow())
      seen.push_back(mx->GetValue(0) + "/" + mx->GetIshj());
    return seen;
  };
  for (bool totals : {true, false}) {
    exchange::TListedUnitRows rows;
    mx->ListUnitRows(totals, rows);
    ASSERT_TRUE(rows.Listed);
    for (const char *unit : {"0001", "0002", "9000"})
      EXPECT_EQ(walk(&rows, unit, totals), walk(nullptr, unit, totals)) << unit << " " << totals;
  }
  EXPECT_EQ(walk(nullptr, "0001", true).size(), 4u);

  exchange::TListedUnitRows rows;
  mx->ListUnitRows(true, rows);
  ASSERT_TRUE(mx->AppendRow(AccessPeriod1, "0002", "0"));
  mx->SetValue(0, "乙的第二行");
  mx->GetTable()->Flush();
  const std::vector<std::string> after = walk(&rows, "0002", true);
  EXPECT_EQ(after.size(), 2u) << "a row written after the listing";
  EXPECT_EQ(after, walk(nullptr, "0002", true));
}

// A row list read from a listing keeps the rows still to come when the
// listing goes (a package that ends half-way through a unit's rows): they
// are read by their numbers, as a seek's list is.
TEST(RowAccess, ARowListReadFromAListingKeepsItsRowsWhenTheListingGoes) {
  AccessSession session(AccessTask());
  IRpReportData2 *mx = session.Access().GetReportByName("MX")->GetData2();
  std::vector<std::string> sought;
  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, "0001", "0", true));
  for (bool more = mx->FirstRow(); more; more = mx->NextRow())
    sought.push_back(mx->GetValue(0));
  ASSERT_EQ(sought.size(), 3u);
  for (std::size_t walked : {1, 2, 3}) {
    std::vector<std::string> seen;
    {
      auto rows = std::make_unique<exchange::TListedUnitRows>();
      mx->ListUnitRows(true, *rows);
      ASSERT_TRUE(rows->Listed);
      for (bool more = mx->FirstListedRow(*rows, {}, AccessPeriod1, "0001", "0", true);
           more && seen.size() < walked; more = seen.size() < walked && mx->NextRow())
        seen.push_back(mx->GetValue(0));
      mx->EndListedRows(*rows);
    }
    while (mx->NextRow())
      seen.push_back(mx->GetValue(0));
    EXPECT_EQ(seen, sought) << walked;
  }
}

// A unit record's columns read at once (a package's unit line) are what
// each getter reads, whatever blanks, control bytes and GBK texts they
// hold, in the unit list of either field order and on a report that names
// no unit; the record's unit becomes the current one as GotoRecNo makes it.
TEST(RowAccess, UnitColumnsReadAtOnceAreWhatEachGetterReads) {
  AccessSession session(AccessTask({{"9000", "汇总局", "", "9"},
                                    {"0001", "甲厂", "9000", "0"},
                                    {"0002", "乙厂", "9000", "0"},
                                    {"0003", "丙厂", "9000", "0"},
                                    {"0004", "丁厂", "9000", "0"}}));
  exchange::ITask &task = session.Access();
  IRpReportData *units = task.GetUnitReport()->GetData();
  const struct {
    const char *code, *btype;
    std::string id, name, upId;
  } written[] = {
      {"0001", "0", "0001", "  \t甲厂 一分厂\t ", " 9000 "},
      {"0002", "0", " 0002", "", ""},
      {"0003", "0", "0003\x01", "      ",
       "\x01"
       "9000"},
      {"0004", "0", "0004", "丁\xB1\x5C厂,\"=;", "9000"},
      {"9000", "9", "9000", "汇总局" + std::string(30, 'x'), ""},
  };
  for (const auto &w : written) {
    ASSERT_TRUE(units->Locate(AccessPeriod1, w.code, w.btype)) << w.code;
    units->SetUserName(w.name);
    units->SetUpId(w.upId);
    units->SetUserId(w.id);
  }
  units->GetTable()->Flush();
  auto *sombrin = dynamic_cast<exchange::TRpSombrinData *>(units);
  ASSERT_NE(sombrin, nullptr);
  const auto same = [&](IRpReportData &data, const char *where) {
    auto *rows = dynamic_cast<exchange::TRpSombrinData *>(&data);
    std::vector<int> records;
    for (bool more = data.First(); more; more = data.Next())
      records.push_back(data.GetRecNo());
    ASSERT_GE(records.size(), 3u) << where;
    records.push_back(static_cast<int>(data.GetTable()->RecordCount()) + 1);
    exchange::TUnitColumns direct, general;
    for (const int record : records) {
      const bool went = data.GotoUnitRecord(record, direct);
      const std::vector<std::string> got{std::string(direct.UserId), std::string(direct.UserName),
                                         std::string(direct.BType), std::string(direct.UpId),
                                         rows->CurrentKey()};
      EXPECT_EQ(data.IRpReportData::GotoUnitRecord(record, general), went) << where << record;
      if (!went)
        continue;
      EXPECT_EQ(got,
                (std::vector<std::string>{std::string(general.UserId),
                                          std::string(general.UserName), std::string(general.BType),
                                          std::string(general.UpId), rows->CurrentKey()}))
          << where << " " << record;
    }
  };
  same(*units, "unit list");
  same(*task.GetReportByName("ZB")->GetData(), "ZB");
  exchange::TUnitColumns unit;
  ASSERT_TRUE(units->Locate(AccessPeriod1, " 0002", "0"));
  ASSERT_TRUE(units->GotoUnitRecord(units->GetRecNo(), unit));
  EXPECT_EQ(std::string(unit.UserId) + "|" + std::string(unit.UserName) + "|" +
                std::string(unit.UpId),
            "0002||");
  ASSERT_TRUE(units->Locate(AccessPeriod1, "0001", "0"));
  ASSERT_TRUE(units->GotoUnitRecord(units->GetRecNo(), unit));
  EXPECT_EQ(std::string(unit.UserName) + "|" + std::string(unit.UpId), "甲厂 一分厂| 9000");

  // The set's unit list holds the same columns in the other order.
  taskmodel::TRpDataset &main = *units->GetTable();
  std::vector<xbase::FieldDef> defs;
  for (int i = main.FieldCount(); i >= 1; --i) {
    xbase::Field4 *field = main.FieldAt(i);
    defs.push_back({field->name, field->type, field->len, field->dec});
  }
  const std::string folder = session.task->Paths().DataRootPath() + "odd";
  fs::ForceDirectories(folder);
  const std::string file = folder + "\\" + task.GetUnitReport()->GetName() + ".dbf";
  xbase::d4close(xbase::d4create(&session.loader.Engine(), file, defs));
  {
    taskmodel::TRpDataset odd(session.loader.Engine());
    odd.OpenFile(file);
    for (const char *code : {"0007", " 0008 ", "0009"}) {
      odd.BeginAppend();
      odd.SetFieldText("BBQ", AccessPeriod1);
      odd.SetFieldText("USERID", code);
      odd.SetFieldText("BTYPE", "0");
      odd.SetFieldText("USERNAME", std::string(" 另表 ") + code);
      odd.SetFieldText("UPID", "9000");
      odd.Post();
    }
  }
  ASSERT_TRUE(task.GetDataSetMgr()->SelectDataSetByName("odd"));
  same(*units, "the set's unit list");
  ASSERT_TRUE(units->GotoUnitRecord(2, unit));
  EXPECT_EQ(std::string(unit.UserId) + "|" + std::string(unit.UserName), "0008|另表  0008");
  ASSERT_TRUE(task.GetDataSetMgr()->SelectDataSetByName("main"));
  same(*units, "the main unit list again");
}

TEST(RowAccess, VariableRowsAreWalkedPerUnitWithOrWithoutTotals) {
  AccessSession session(AccessTask());
  IRpReportData2 *mx = session.Access().GetReportByName("MX")->GetData2Of("set2");
  EXPECT_FALSE(mx->NextRow()) << "no row list before FirstRow";
  mx = session.Access().GetReportByName("MX")->GetData2();
  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, "0001", "0", true));
  // The last row becomes a total row.
  std::vector<std::string> names;
  for (bool more = mx->FirstRow(); more; more = mx->NextRow())
    names.push_back(mx->GetValue(0));
  EXPECT_EQ(names, (std::vector<std::string>{"纳税人甲", "纳税人乙", "纳税人丙"}));
  mx->SetIshj("1");
  EXPECT_EQ(mx->GetRecordCount(), 3);

  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, "0001", "0", false));
  int rows = 0;
  for (bool more = mx->FirstRow(); more; more = mx->NextRow()) {
    EXPECT_NE(mx->GetIshj(), "1");
    ++rows;
  }
  EXPECT_EQ(rows, 2);

  ASSERT_TRUE(mx->AppendRow(AccessPeriod1, "0002", "0"));
  mx->SetValue(0, "新纳税人");
  ASSERT_TRUE(mx->LocateEx(AccessPeriod1, "0002", "0", true));
  ASSERT_TRUE(mx->FirstRow());
  EXPECT_EQ(mx->GetValue(0), "新纳税人");
  EXPECT_FALSE(mx->NextRow());

  ASSERT_TRUE(mx->Locate(AccessPeriod1, "0001", "0"));
  mx->DeleteUnitRows();
  EXPECT_FALSE(mx->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_TRUE(mx->Locate(AccessPeriod1, "0002", "0")) << "other units keep their rows";
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

TEST(RowAccess, CellsFollowTheirFieldsIntoATableOfAnotherFieldOrder) {
  AccessSession session(AccessTask());
  exchange::ITask &task = session.Access();
  IRpReportData *zb = task.GetReportByName("ZB")->GetData();
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  ASSERT_EQ(zb->GetValue(0) + "|" + zb->GetValue(1), "100.5|甲的备注");

  // The set's table holds the same columns, the two cells' fields swapped.
  taskmodel::TRpDataset &main = *zb->GetTable();
  std::vector<xbase::FieldDef> defs;
  for (int i = 1; i <= main.FieldCount(); ++i) {
    xbase::Field4 *field = main.FieldAt(i);
    defs.push_back({field->name, field->type, field->len, field->dec});
  }
  auto b2 = std::find_if(defs.begin(), defs.end(), [](auto &d) { return d.name == "B2"; });
  auto b3 = std::find_if(defs.begin(), defs.end(), [](auto &d) { return d.name == "B3"; });
  ASSERT_TRUE(b2 != defs.end() && b3 != defs.end());
  std::iter_swap(b2, b3);
  const std::string folder = session.task->Paths().DataRootPath() + "odd";
  fs::ForceDirectories(folder);
  xbase::d4close(xbase::d4create(&session.loader.Engine(), folder + "\\ZB.dbf", defs));
  {
    taskmodel::TRpDataset odd(session.loader.Engine());
    odd.OpenFile(folder + "\\ZB.dbf");
    odd.BeginAppend();
    odd.SetFieldText("BBQ", AccessPeriod1);
    odd.SetFieldText("B2", "7");
    odd.SetFieldText("B3", "另一表");
    odd.Post();
  }

  ASSERT_TRUE(task.GetDataSetMgr()->SelectDataSetByName("odd"));
  ASSERT_TRUE(zb->GotoRecNo(1));
  EXPECT_EQ(zb->GetValue(0) + "|" + zb->GetValue(1), "7|另一表");
  ASSERT_TRUE(task.GetDataSetMgr()->SelectDataSetByName("main"));
  ASSERT_TRUE(zb->Locate(AccessPeriod1, "0001", "0"));
  EXPECT_EQ(zb->GetValue(0) + "|" + zb->GetValue(1), "100.5|甲的备注");
}

} // namespace
} // namespace exchangetest
