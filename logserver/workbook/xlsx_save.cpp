// Writing the workbook in memory as an .xlsx file through libxlsxwriter.
//
// The file is written in constant-memory mode, row by row, so that saving a log of a million
// readings needs little more memory than the workbook itself. Formulas and names are kept as the
// server wrote them, with R1C1 references turned into A1 as the file format requires. Form
// controls cannot be written by libxlsxwriter; their linked cells carry the values.
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "memory_workbook.h"

namespace zc::logserver {
namespace {

constexpr double kRowHeight = 15.0;
constexpr double kColumnWidth = 48.0;

void Check(lxw_error e, const std::string& what) {
  if (e != LXW_NO_ERROR) throw OfficeError(what + ": " + lxw_strerror(e));
}

std::string Formula(const std::string& text) {
  return R1C1ToA1(text);
}

// libxlsxwriter keeps a defined name's formula in a fixed buffer: 127 characters at most.
constexpr std::size_t kMaxNameFormula = LXW_DEFINED_NAME_LENGTH - 1;

// The arguments of the formula's outer function call ("=F(a,b,c)"), split at the commas between
// them; empty when the formula is not one call.
std::vector<std::string> OuterArguments(const std::string& formula, std::string* head) {
  const std::size_t open = formula.find('(');
  if (open == std::string::npos || formula.back() != ')') return {};
  std::vector<std::string> args;
  int depth = 0;
  bool quoted = false;
  std::size_t start = open + 1;
  for (std::size_t i = open + 1; i + 1 < formula.size(); ++i) {
    const char c = formula[i];
    if (c == '"' || c == '\'') quoted = !quoted;
    if (quoted) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return {};  // the call closes before the end: not one call
    if (c == ',' && depth == 0) {
      args.push_back(formula.substr(start, i - start));
      start = i + 1;
    }
  }
  if (depth != 0) return {};
  args.push_back(formula.substr(start, formula.size() - 1 - start));
  *head = formula.substr(0, open + 1);
  return args;
}

// A name whose formula is too long for the writer is stored as the same call over helper names
// (NAME_1, NAME_2, ...) that hold its longest arguments; a spreadsheet reads the same value.
// Returns the (name, formula) pairs to define, or the name alone when nothing helps.
std::vector<std::pair<std::string, std::string>> StorableNames(const std::string& name,
                                                               const std::string& formula,
                                                               int depth = 0) {
  if (formula.size() <= kMaxNameFormula || depth > 4) return {{name, formula}};
  std::string head;
  std::vector<std::string> args = OuterArguments(formula, &head);
  if (args.empty()) return {{name, formula}};
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::size_t> order(args.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return args[a].size() > args[b].size(); });
  auto joined = [&] {
    std::string text = head;
    for (std::size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + args[i];
    return text + ")";
  };
  int helper = 0;
  for (std::size_t i : order) {
    if (joined().size() <= kMaxNameFormula) break;
    const std::string helperName = name + "_" + std::to_string(++helper);
    for (auto& pair : StorableNames(helperName, "=" + args[i], depth + 1)) {
      out.push_back(std::move(pair));
    }
    args[i] = helperName;
  }
  out.emplace_back(name, joined());
  return out;
}

// Frees an unfinished book without writing it, so a failed save leaves no file behind.
struct BookFreer {
  lxw_workbook* wb;
  ~BookFreer() {
    if (wb) lxw_workbook_free(wb);
  }
};

void WriteCells(lxw_worksheet* ws, const MemoryWorksheet& sheet,
                const std::vector<lxw_format*>& formats) {
  const long rows = sheet.UsedRows();
  const int cols = sheet.UsedColumns();
  const bool hasArrays = !sheet.arrayFormulas().empty();
  for (long row = 1; row <= rows; ++row) {
    const auto r = static_cast<lxw_row_t>(row - 1);
    for (int col = 1; col <= cols; ++col) {
      const auto c = static_cast<lxw_col_t>(col - 1);
      const Cell* cell = sheet.CellAt(row, col);
      lxw_format* fmt = cell && cell->fmt ? formats[cell->fmt] : nullptr;
      const ArrayFormula* a = hasArrays ? sheet.ArrayFormulaAt(row, col) : nullptr;
      if (a) {
        if (a->rect.firstRow == row && a->rect.firstCol == col) {
          Check(worksheet_write_array_formula(ws, r, c, static_cast<lxw_row_t>(a->rect.lastRow - 1),
                                              static_cast<lxw_col_t>(a->rect.lastCol - 1),
                                              Formula(a->formula).c_str(), fmt),
                "array formula at " + FormatA1(a->rect));
        }
        continue;
      }
      if (!cell) continue;
      lxw_error e = LXW_NO_ERROR;
      switch (cell->kind) {
        case CellKind::Empty:
          if (fmt) e = worksheet_write_blank(ws, r, c, fmt);
          break;
        case CellKind::Number:
        case CellKind::Date:
          e = worksheet_write_number(ws, r, c, cell->num, fmt);
          break;
        case CellKind::Bool:
          e = worksheet_write_boolean(ws, r, c, cell->num != 0.0, fmt);
          break;
        case CellKind::Text:
          e = worksheet_write_string(ws, r, c, sheet.StringAt(cell->str).c_str(), fmt);
          break;
        case CellKind::Formula:
          e = worksheet_write_formula(ws, r, c, Formula(sheet.StringAt(cell->str)).c_str(), fmt);
          break;
      }
      if (e != LXW_NO_ERROR) {
        Check(e, "cell " + ColumnName(col) + std::to_string(row) + " of " + sheet.Name());
      }
    }
  }
}

lxw_chart* MakeChart(lxw_workbook* wb, const MemoryChart& mc) {
  auto typeOf = [](int t) { return t == xlLineMarkers ? LXW_CHART_LINE : LXW_CHART_COLUMN; };
  lxw_chart* primary = workbook_add_chart(wb, typeOf(mc.chartType));
  if (!primary) throw OfficeError("Cannot create chart " + mc.Name());
  // libxlsxwriter 1.1 has neither combined charts nor a secondary axis: a series of another type
  // (the histogram's cumulative line) is drawn in the chart's own type on the primary axis.
  for (int i = 1; i <= mc.SeriesCount(); ++i) {
    const SeriesDesc& sd = mc.SeriesAt(i);
    if (sd.values.empty()) continue;  // an unfilled series draws nothing
    lxw_chart* target = primary;
    std::string values = Formula(sd.values);
    lxw_chart_series* s = chart_add_series(target, nullptr, values.c_str());
    if (!s) throw OfficeError("Cannot add series " + std::to_string(i) + " to " + mc.Name());
    if (!sd.name.empty()) {
      std::string name = sd.name[0] == '=' ? Formula(sd.name) : sd.name;
      chart_series_set_name(s, name.c_str());
    }
    if (mc.chartType == xlLineMarkers) chart_series_set_marker_type(s, LXW_CHART_MARKER_AUTOMATIC);
  }
  if (mc.hasTitle && !mc.title.empty()) chart_title_set_name(primary, mc.title.c_str());
  if (!mc.hasLegend) chart_legend_set_position(primary, LXW_CHART_LEGEND_NONE);
  auto applyAxis = [&](lxw_chart_axis* axis, int type, int group) {
    const AxisDesc& ad = mc.AxisAt(type, group);
    if (!ad.hasAxis) chart_axis_off(axis);
    if (ad.hasTitle && !ad.title.empty()) chart_axis_set_name(axis, ad.title.c_str());
  };
  applyAxis(primary->x_axis, xlCategory, xlPrimary);
  applyAxis(primary->y_axis, xlValue, xlPrimary);
  return primary;
}

}  // namespace

void MemoryWorkbook::Save(const std::string& path) const {
  if (sheets_.empty()) throw OfficeError("A workbook needs at least one worksheet to be saved");
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  // Written beside the target and renamed at the end, so an existing file is replaced only by a
  // complete one.
  const std::string partial = path + ".partial";
  lxw_workbook* wb = workbook_new_opt(partial.c_str(), &options);
  if (!wb) throw OfficeError("Cannot create the file " + path);
  BookFreer freer{wb};

  std::vector<lxw_format*> formats(formats_.size(), nullptr);
  for (std::size_t i = 1; i < formats_.size(); ++i) {
    formats[i] = workbook_add_format(wb);
    format_set_num_format(formats[i], formats_[i].c_str());
  }

  std::map<std::string, lxw_worksheet*> byName;
  for (const auto& sheet : sheets_) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet->name_.c_str());
    if (!ws) throw OfficeError("Cannot add the worksheet " + sheet->name_);
    byName[sheet->name_] = ws;
    WriteCells(ws, *sheet, formats);
  }
  for (const auto& chart : charts_) {
    lxw_chart* lc = MakeChart(wb, *chart);
    if (chart->embedded) {
      auto sheet = FindWorksheet(chart->place);
      MemoryShape* shape = sheet ? sheet->FindShape(chart->shapeName) : nullptr;
      if (!sheet || !shape) continue;
      double top = std::max(0.0, shape->top), left = std::max(0.0, shape->left);
      lxw_chart_options opt{};
      auto row = static_cast<lxw_row_t>(top / kRowHeight);
      auto col = static_cast<lxw_col_t>(left / kColumnWidth);
      // Offsets are in pixels: 4 pixels to 3 points.
      opt.y_offset = static_cast<int32_t>(std::lround((top - row * kRowHeight) * 4 / 3));
      opt.x_offset = static_cast<int32_t>(std::lround((left - col * kColumnWidth) * 4 / 3));
      Check(worksheet_insert_chart_opt(byName.at(sheet->name_), row, col, lc, &opt),
            "chart " + chart->Name());
    } else {
      lxw_chartsheet* cs = workbook_add_chartsheet(wb, chart->place.c_str());
      if (!cs) throw OfficeError("Cannot add the chart sheet " + chart->place);
      Check(chartsheet_set_chart(cs, lc), "chart " + chart->Name());
    }
  }
  for (const auto& n : names_) {
    std::string qualified = n.sheet.empty() ? n.name : n.sheet + "!" + n.name;
    for (const auto& [name, formula] : StorableNames(qualified, Formula(n.refersTo))) {
      Check(workbook_define_name(wb, name.c_str(), formula.c_str()), "name " + name);
    }
  }
  freer.wb = nullptr;
  lxw_error e = workbook_close(wb);
  if (e != LXW_NO_ERROR) {
    std::remove(partial.c_str());
    Check(e, "Saving " + path);
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    std::remove(partial.c_str());
    throw OfficeError("Cannot write the file " + path);
  }
}

}  // namespace zc::logserver
