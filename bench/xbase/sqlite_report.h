// The SQLite peer of the report-like benchmark tables: table t with the
// given text columns and the numbers F0, F1, ... as REAL, filled in one
// transaction through one prepared statement.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace benchsqlite {

inline void Exec(sqlite3 *db, const char *sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    std::abort();
}

// Makes path anew; bind(i, statement) binds row i (columns from 1, the
// numbers after the texts) and returns false to leave the row out.
inline void FillReportTable(const std::string &path, const std::vector<std::string> &texts,
                            int numbers, int rows,
                            const std::function<bool(int, sqlite3_stmt *)> &bind) {
  std::filesystem::remove(path);
  sqlite3 *db = nullptr;
  sqlite3_open(path.c_str(), &db);
  std::string create = "CREATE TABLE t(", insert = "INSERT INTO t VALUES(";
  for (size_t k = 0; k < texts.size() + size_t(numbers); ++k) {
    if (k > 0) {
      create += ", ";
      insert += ",";
    }
    if (k < texts.size())
      create.append(texts[k]).append(" TEXT");
    else
      create.append("F").append(std::to_string(k - texts.size())).append(" REAL");
    insert += "?";
  }
  Exec(db, (create + ")").c_str());
  Exec(db, "BEGIN");
  sqlite3_stmt *st = nullptr;
  sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr);
  for (int i = 0; i < rows; ++i) {
    if (!bind(i, st))
      continue;
    if (sqlite3_step(st) != SQLITE_DONE)
      std::abort();
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

} // namespace benchsqlite
