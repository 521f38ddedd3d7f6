#include "calc_office.h"

#include <com/sun/star/awt/Point.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XReschedule.hpp>
#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/drawing/XControlShape.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/form/binding/XBindableValue.hpp>
#include <com/sun/star/form/binding/XValueBinding.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XArrayFormulaTokens.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XNamedRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableColumns.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/task/XStatusIndicator.hpp>
#include <com/sun/star/task/XStatusIndicatorFactory.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XNumberFormatTypes.hpp>

#include <cmath>
#include <strings.h>

#include "cell_address.h"
#include "office_dialogs.h"
#include "tallyway_toolbar.h"

namespace zc::office {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Positions: the office counts hundredths of a millimetre, the server points.
double ToPoints(sal_Int32 hmm) {
  return hmm * 72.0 / 2540.0;
}
sal_Int32 ToHmm(double points) {
  return static_cast<sal_Int32>(std::lround(points * 2540.0 / 72.0));
}

// "S1!Name" as sheet and name; a name without "!" has no sheet.
std::pair<std::string, std::string> SplitSheetName(const std::string& full) {
  const auto bang = full.rfind('!');
  if (bang == std::string::npos) return {"", full};
  std::string sheet = full.substr(0, bang);
  if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
    sheet = sheet.substr(1, sheet.size() - 2);
  }
  return {sheet, full.substr(bang + 1)};
}

Reference<css::table::XCell> FirstCell(const Reference<css::table::XCellRange>& range) {
  return range->getCellByPosition(0, 0);
}

const css::lang::Locale& EnglishUS() {
  static const css::lang::Locale locale("en", "US", "");
  return locale;
}

}  // namespace

std::string DescribeUnoException(const css::uno::Exception& e) {
  std::string text = ToUtf8(e.Message);
  if (text.empty()) text = "the office refused the call";
  return text;
}

// ---- the document

CalcBook::CalcBook(Reference<css::uno::XComponentContext> context,
                   Reference<css::sheet::XSpreadsheetDocument> doc)
    : context_(std::move(context)), doc_(std::move(doc)) {}

std::shared_ptr<CalcBook> MakeCalcBook(Reference<css::uno::XComponentContext> context,
                                       Reference<css::sheet::XSpreadsheetDocument> doc) {
  auto book = std::make_shared<CalcBook>(std::move(context), std::move(doc));
  book->self_ = book;
  return book;
}

Reference<css::frame::XModel> CalcBook::Model() const {
  return Reference<css::frame::XModel>(doc_, UNO_QUERY);
}

Sequence<css::sheet::FormulaToken> CalcBook::Compile(const std::string& formula,
                                                     const css::table::CellAddress& pos) {
  return Guarded("Formula", [&] {
    if (!parser_.is()) {
      Reference<css::lang::XMultiServiceFactory> factory(doc_, UNO_QUERY_THROW);
      parser_.set(factory->createInstance("com.sun.star.sheet.FormulaParser"), UNO_QUERY_THROW);
      Reference<css::sheet::XFormulaOpCodeMapper> mapper(
          factory->createInstance("com.sun.star.sheet.FormulaOpCodeMapper"), UNO_QUERY_THROW);
      Reference<css::beans::XPropertySet> props(parser_, UNO_QUERY_THROW);
      props->setPropertyValue("FormulaConvention", Any(css::sheet::AddressConvention::XL_A1));
      props->setPropertyValue(
          "OpCodeMap", Any(mapper->getAvailableMappings(css::sheet::FormulaLanguage::XL_ENGLISH,
                                                        css::sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL)));
    }
    // The parser reads the formula without its "=".
    std::string a1 = ls::R1C1ToA1(formula);
    if (!a1.empty() && a1[0] == '=') a1.erase(0, 1);
    return parser_->parseFormula(ToOUString(a1), pos);
  });
}

Reference<css::sheet::XSpreadsheet> CalcBook::SheetNamed(const std::string& name) const {
  Reference<css::container::XIndexAccess> sheets(doc_->getSheets(), UNO_QUERY_THROW);
  for (sal_Int32 i = 0; i < sheets->getCount(); ++i) {
    Reference<css::sheet::XSpreadsheet> sheet(sheets->getByIndex(i), UNO_QUERY_THROW);
    Reference<css::container::XNamed> named(sheet, UNO_QUERY_THROW);
    if (strcasecmp(ToUtf8(named->getName()).c_str(), name.c_str()) == 0) return sheet;
  }
  return {};
}

int CalcBook::SheetIndex(const Reference<css::sheet::XSpreadsheet>& sheet) const {
  Reference<css::sheet::XCellRangeAddressable> addr(sheet, UNO_QUERY_THROW);
  return addr->getRangeAddress().Sheet;
}

std::shared_ptr<CalcWorksheet> CalcBook::Worksheet(Reference<css::sheet::XSpreadsheet> sheet) {
  return std::make_shared<CalcWorksheet>(self_.lock(), std::move(sheet));
}

void CalcBook::CompileName(const DefinedName& defined, bool withFormula) {
  Reference<css::sheet::XNamedRanges> names;
  if (defined.sheet >= 0) {
    Reference<css::container::XIndexAccess> sheets(doc_->getSheets(), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> sheetProps(sheets->getByIndex(defined.sheet),
                                                   UNO_QUERY_THROW);
    names.set(sheetProps->getPropertyValue("NamedRanges"), UNO_QUERY_THROW);
  } else {
    Reference<css::beans::XPropertySet> docProps(doc_, UNO_QUERY_THROW);
    names.set(docProps->getPropertyValue("NamedRanges"), UNO_QUERY_THROW);
  }
  const ::rtl::OUString name = ToOUString(defined.name);
  const css::table::CellAddress origin(static_cast<sal_Int16>(std::max(defined.sheet, 0)), 0, 0);
  if (!names->hasByName(name)) names->addNewByName(name, "0", origin, 0);
  if (!withFormula) return;
  Reference<css::sheet::XFormulaTokens> tokens(names->getByName(name), UNO_QUERY_THROW);
  tokens->setTokens(Compile(defined.formula, origin));
}

void CalcBook::DefineName(int sheet, const std::string& name, const std::string& formulaA1) {
  Guarded("Names.Add", [&] {
    bool known = false;
    for (DefinedName& d : names_) {
      if (d.sheet == sheet && strcasecmp(d.name.c_str(), name.c_str()) == 0) {
        d.formula = formulaA1;
        known = true;
      }
    }
    if (!known) names_.push_back({sheet, name, formulaA1});
    // A name may refer to names defined after it: every one is made first, then every one
    // compiles again against what is there now.
    for (const DefinedName& d : names_) CompileName(d, false);
    for (const DefinedName& d : names_) CompileName(d, true);
  });
}

// ---- ranges

CalcRange::CalcRange(std::shared_ptr<CalcBook> book, Reference<css::table::XCellRange> range)
    : book_(std::move(book)), range_(std::move(range)) {}

css::table::CellAddress CalcRange::TopLeft() const {
  Reference<css::sheet::XCellRangeAddressable> addr(range_, UNO_QUERY_THROW);
  const css::table::CellRangeAddress a = addr->getRangeAddress();
  return css::table::CellAddress(a.Sheet, a.StartColumn, a.StartRow);
}

ls::Variant CalcRange::Value() const {
  return Guarded("Range.Value", [&]() -> ls::Variant {
    Reference<css::table::XCell> cell = FirstCell(range_);
    Reference<css::text::XText> text(cell, UNO_QUERY_THROW);
    switch (cell->getType()) {
      case css::table::CellContentType_EMPTY:
        return {};
      case css::table::CellContentType_VALUE:
        return cell->getValue();
      case css::table::CellContentType_TEXT:
        return ToUtf8(text->getString());
      case css::table::CellContentType_FORMULA: {
        Reference<css::beans::XPropertySet> props(cell, UNO_QUERY_THROW);
        sal_Int32 kind = 0;
        props->getPropertyValue("FormulaResultType2") >>= kind;
        if (kind == css::sheet::FormulaResult::VALUE) return cell->getValue();
        return ToUtf8(text->getString());
      }
      default:
        return {};
    }
  });
}

void CalcRange::SetValue(const ls::Variant& value) {
  Guarded("Range.Value", [&] {
    Reference<css::sheet::XCellRangeAddressable> addr(range_, UNO_QUERY_THROW);
    const css::table::CellRangeAddress a = addr->getRangeAddress();
    const bool isFormula = value.IsString() && !value.AsString().empty() &&
                           value.AsString()[0] == '=';
    Sequence<css::sheet::FormulaToken> tokens;
    for (sal_Int32 r = 0; r <= a.EndRow - a.StartRow; ++r) {
      for (sal_Int32 c = 0; c <= a.EndColumn - a.StartColumn; ++c) {
        Reference<css::table::XCell> cell = range_->getCellByPosition(c, r);
        if (value.IsEmpty()) {
          cell->setFormula(::rtl::OUString());
        } else if (value.IsDouble()) {
          cell->setValue(value.AsDouble());
        } else if (value.IsBool()) {
          cell->setFormula(::rtl::OUString::createFromAscii(value.AsBool() ? "=TRUE()" : "=FALSE()"));
        } else if (value.IsDate()) {
          cell->setValue(value.AsDate().days);
          Reference<css::beans::XPropertySet> props(cell, UNO_QUERY_THROW);
          sal_Int32 key = 0;
          props->getPropertyValue("NumberFormat") >>= key;
          if (key == 0) {
            // A date written into a General cell shows as one, as when typed.
            Reference<css::util::XNumberFormatsSupplier> supplier(book_->Doc(), UNO_QUERY_THROW);
            Reference<css::util::XNumberFormatTypes> types(supplier->getNumberFormats(),
                                                           UNO_QUERY_THROW);
            props->setPropertyValue(
                "NumberFormat",
                Any(types->getStandardFormat(css::util::NumberFormat::DATETIME, EnglishUS())));
          }
        } else if (isFormula) {
          const css::table::CellAddress pos(a.Sheet, a.StartColumn + c, a.StartRow + r);
          Reference<css::sheet::XFormulaTokens>(cell, UNO_QUERY_THROW)
              ->setTokens(book_->Compile(value.AsString(), pos));
        } else {
          // Text is taken as if typed: "12" becomes a number.
          cell->setFormula(ToOUString(value.AsString()));
        }
      }
    }
  });
}

std::string CalcRange::NumberFormat() const {
  return Guarded("Range.NumberFormat", [&] {
    Reference<css::beans::XPropertySet> props(range_, UNO_QUERY_THROW);
    sal_Int32 key = 0;
    props->getPropertyValue("NumberFormat") >>= key;
    Reference<css::util::XNumberFormatsSupplier> supplier(book_->Doc(), UNO_QUERY_THROW);
    Reference<css::beans::XPropertySet> format(supplier->getNumberFormats()->getByKey(key),
                                               UNO_QUERY_THROW);
    ::rtl::OUString text;
    format->getPropertyValue("FormatString") >>= text;
    return ToUtf8(text);
  });
}

void CalcRange::SetNumberFormat(const std::string& format) {
  Guarded("Range.NumberFormat", [&] {
    sal_Int32 key = book_->FormatKey(format);
    if (key >= 0) {
      Reference<css::beans::XPropertySet>(range_, UNO_QUERY_THROW)
          ->setPropertyValue("NumberFormat", Any(key));
      return;
    }
    Reference<css::util::XNumberFormatsSupplier> supplier(book_->Doc(), UNO_QUERY_THROW);
    Reference<css::util::XNumberFormats> formats = supplier->getNumberFormats();
    ::rtl::OUString code = ToOUString(format);
    key = formats->queryKey(code, EnglishUS(), false);
    if (key < 0) {
      try {
        key = formats->addNew(code, EnglishUS());
      } catch (const css::uno::Exception&) {
        // The other spreadsheet shows "<", ">" and "=" outside brackets as they are; Calc
        // wants such literal text quoted.
        std::string quoted;
        for (const std::string& section : [&] {
               std::vector<std::string> parts;
               std::size_t start = 0;
               for (std::size_t i = 0; i <= format.size(); ++i) {
                 if (i == format.size() || format[i] == ';') {
                   parts.push_back(format.substr(start, i - start));
                   start = i + 1;
                 }
               }
               return parts;
             }()) {
          std::size_t lead = 0;
          while (lead < section.size() && std::string_view("<>= ").find(section[lead]) !=
                                               std::string_view::npos) {
            ++lead;
          }
          if (!quoted.empty()) quoted += ';';
          quoted += lead > 0 ? "\"" + section.substr(0, lead) + "\"" + section.substr(lead)
                             : section;
        }
        code = ToOUString(quoted);
        key = formats->queryKey(code, EnglishUS(), false);
        if (key < 0) key = formats->addNew(code, EnglishUS());
      }
    }
    book_->RememberFormat(format, key);
    Reference<css::beans::XPropertySet> props(range_, UNO_QUERY_THROW);
    props->setPropertyValue("NumberFormat", Any(key));
  });
}

void CalcRange::SetName(const std::string& name) {
  Guarded("Range.Name", [&] {
    auto [sheetName, plain] = SplitSheetName(name);
    int sheet = -1;
    if (!sheetName.empty()) {
      Reference<css::sheet::XSpreadsheet> owner = book_->SheetNamed(sheetName);
      if (!owner.is()) throw ls::OfficeError("There is no worksheet named \"" + sheetName + "\"");
      sheet = book_->SheetIndex(owner);
    }
    Reference<css::beans::XPropertySet> props(range_, UNO_QUERY_THROW);
    ::rtl::OUString absolute;
    props->getPropertyValue("AbsoluteName") >>= absolute;
    // "$S1.$F$6" as the other notation writes it: "S1!$F$6".
    std::string ref = ToUtf8(absolute);
    if (!ref.empty() && ref[0] == '$') ref.erase(0, 1);
    const auto dot = ref.rfind('.');
    if (dot != std::string::npos) ref = "'" + ref.substr(0, dot) + "'!" + ref.substr(dot + 1);
    // A sheet name already in quotes keeps them once.
    if (ref.rfind("''", 0) == 0) ref = ref.substr(1);
    if (auto q = ref.find("''!"); q != std::string::npos) ref.erase(q, 1);
    book_->DefineName(sheet, plain, "=" + ref);
  });
}

void CalcRange::SetFormulaArray(const std::string& formula) {
  Guarded("Range.FormulaArray", [&] {
    Reference<css::sheet::XArrayFormulaTokens> array(range_, UNO_QUERY_THROW);
    array->setArrayTokens(book_->Compile(formula, TopLeft()));
  });
}

double CalcRange::Top() const {
  return Guarded("Range.Top", [&] {
    Reference<css::beans::XPropertySet> props(range_, UNO_QUERY_THROW);
    css::awt::Point p;
    props->getPropertyValue("Position") >>= p;
    return ToPoints(p.Y);
  });
}

double CalcRange::Left() const {
  return Guarded("Range.Left", [&] {
    Reference<css::beans::XPropertySet> props(range_, UNO_QUERY_THROW);
    css::awt::Point p;
    props->getPropertyValue("Position") >>= p;
    return ToPoints(p.X);
  });
}

// ---- shapes: form controls and embedded charts

class CalcShape : public ls::Shape, public ls::ControlFormat {
 public:
  CalcShape(std::shared_ptr<CalcBook> book, Reference<css::drawing::XShape> shape)
      : book_(std::move(book)), shape_(std::move(shape)) {}

  void SetTop(double points) override {
    Guarded("Shape.Top", [&] {
      css::awt::Point p = shape_->getPosition();
      p.Y = ToHmm(points);
      shape_->setPosition(p);
    });
  }
  void SetLeft(double points) override {
    Guarded("Shape.Left", [&] {
      css::awt::Point p = shape_->getPosition();
      p.X = ToHmm(points);
      shape_->setPosition(p);
    });
  }
  ls::ControlFormat& GetControlFormat() override {
    Reference<css::drawing::XControlShape> control(shape_, UNO_QUERY);
    if (!control.is() || !control->getControl().is()) {
      throw ls::OfficeError("The shape is no form control");
    }
    return *this;
  }
  void SetMax(int value) override { Set("ScrollValueMax", value); }
  void SetMin(int value) override { Set("ScrollValueMin", value); }
  void SetValue(int value) override { Set("ScrollValue", value); }
  void SetSmallChange(int value) override { Set("LineIncrement", value); }
  void SetLargeChange(int value) override { Set("BlockIncrement", value); }
  void SetLinkedCell(const std::string& address) override {
    Guarded("ControlFormat.LinkedCell", [&] {
      Reference<css::drawing::XControlShape> control(shape_, UNO_QUERY_THROW);
      auto rect = ls::ParseA1(address);
      if (!rect) throw ls::OfficeError("\"" + address + "\" is no cell address");
      // The control's sheet: the one whose draw page holds it; the worksheet set it current.
      Reference<css::sheet::XSpreadsheet> sheet = book_->CurrentSheet();
      const auto sheetIndex = static_cast<sal_Int16>(sheet.is() ? book_->SheetIndex(sheet) : 0);
      css::beans::NamedValue bound("BoundCell",
                                   Any(css::table::CellAddress(sheetIndex, rect->firstCol - 1,
                                                               rect->firstRow - 1)));
      Reference<css::lang::XMultiServiceFactory> factory(book_->Doc(), UNO_QUERY_THROW);
      Reference<css::form::binding::XValueBinding> binding(
          factory->createInstanceWithArguments("com.sun.star.table.CellValueBinding",
                                               SequenceOf(Any(bound))),
          UNO_QUERY_THROW);
      Reference<css::form::binding::XBindableValue> bindable(control->getControl(),
                                                             UNO_QUERY_THROW);
      bindable->setValueBinding(binding);
    });
  }

 private:
  void Set(const char* property, int value) {
    Guarded("ControlFormat", [&] {
      Reference<css::drawing::XControlShape> control(shape_, UNO_QUERY_THROW);
      Reference<css::beans::XPropertySet> props(control->getControl(), UNO_QUERY_THROW);
      props->setPropertyValue(::rtl::OUString::createFromAscii(property),
                              Any(static_cast<sal_Int32>(value)));
    });
  }

  std::shared_ptr<CalcBook> book_;
  Reference<css::drawing::XShape> shape_;
};

// ---- worksheets

CalcWorksheet::CalcWorksheet(std::shared_ptr<CalcBook> book,
                             Reference<css::sheet::XSpreadsheet> sheet)
    : book_(std::move(book)), sheet_(std::move(sheet)) {}

CalcWorksheet::~CalcWorksheet() = default;

std::string CalcWorksheet::Name() const {
  return Guarded("Worksheet.Name", [&] {
    return ToUtf8(Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->getName());
  });
}

std::unique_ptr<ls::Range> CalcWorksheet::GetRange(const std::string& address) {
  return Guarded("Worksheet.Range", [&] {
    if (!ls::ParseA1(address)) throw ls::OfficeError("\"" + address + "\" is no range address");
    return std::make_unique<CalcRange>(book_, sheet_->getCellRangeByName(ToOUString(address)));
  });
}

std::unique_ptr<ls::Range> CalcWorksheet::Cells(long row, int column) {
  return Guarded("Worksheet.Cells", [&] {
    const auto c = static_cast<sal_Int32>(column - 1);
    const auto r = static_cast<sal_Int32>(row - 1);
    return std::make_unique<CalcRange>(book_, sheet_->getCellRangeByPosition(c, r, c, r));
  });
}

std::unique_ptr<ls::Range> CalcWorksheet::Rows(long row) {
  return Guarded("Worksheet.Rows", [&] {
    Reference<css::table::XColumnRowRange> rr(sheet_, UNO_QUERY_THROW);
    Reference<css::table::XCellRange> r(rr->getRows()->getByIndex(static_cast<sal_Int32>(row - 1)),
                                        UNO_QUERY_THROW);
    return std::make_unique<CalcRange>(book_, r);
  });
}

std::unique_ptr<ls::Range> CalcWorksheet::Columns(int column) {
  return Guarded("Worksheet.Columns", [&] {
    Reference<css::table::XColumnRowRange> rr(sheet_, UNO_QUERY_THROW);
    Reference<css::table::XCellRange> c(rr->getColumns()->getByIndex(column - 1), UNO_QUERY_THROW);
    return std::make_unique<CalcRange>(book_, c);
  });
}

ls::Shape& CalcWorksheet::Shapes(const std::string& name) {
  return Guarded("Worksheet.Shapes", [&]() -> ls::Shape& {
    Reference<css::drawing::XDrawPageSupplier> supplier(sheet_, UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> page(supplier->getDrawPage(), UNO_QUERY_THROW);
    for (sal_Int32 i = 0; i < page->getCount(); ++i) {
      Reference<css::drawing::XShape> shape(page->getByIndex(i), UNO_QUERY);
      Reference<css::container::XNamed> named(shape, UNO_QUERY);
      if (!named.is() || strcasecmp(ToUtf8(named->getName()).c_str(), name.c_str()) != 0) {
        continue;
      }
      book_->SetCurrentSheet(sheet_);
      auto& slot = shapes_[name];
      slot = std::make_unique<CalcShape>(book_, shape);
      return *slot;
    }
    throw ls::OfficeError("The worksheet \"" + Name() + "\" has no shape named \"" + name +
                          "\"");
  });
}

ls::Workbook& CalcWorksheet::Parent() {
  book_->SetCurrentSheet(sheet_);
  return *book_;
}

void CalcWorksheet::Select() {
  Guarded("Worksheet.Select", [&] {
    Reference<css::frame::XModel> model = book_->Model();
    Reference<css::sheet::XSpreadsheetView> view(model->getCurrentController(), UNO_QUERY);
    if (view.is()) view->setActiveSheet(sheet_);
  });
}

void CalcWorksheet::Add(const std::string& name, const std::string& refersToR1C1) {
  if (refersToR1C1.empty() || refersToR1C1[0] != '=') {
    throw ls::OfficeError("The formula of name \"" + name + "\" must begin with \"=\"");
  }
  auto [sheetName, plain] = SplitSheetName(name);
  int sheet = -1;
  if (!sheetName.empty()) {
    Reference<css::sheet::XSpreadsheet> owner =
        Guarded("Names.Add", [&] { return book_->SheetNamed(sheetName); });
    if (!owner.is()) throw ls::OfficeError("There is no worksheet named \"" + sheetName + "\"");
    sheet = book_->SheetIndex(owner);
  }
  book_->DefineName(sheet, plain, refersToR1C1);
}

// ---- the application

std::string CalcApplication::Version() const {
  return Guarded("Application.Version", [&] {
    Reference<css::lang::XMultiServiceFactory> provider =
        css::configuration::theDefaultProvider::get(book_->Context());
    css::beans::NamedValue path("nodepath", Any(::rtl::OUString("/org.openoffice.Setup/Product")));
    Reference<css::container::XNameAccess> product(
        provider->createInstanceWithArguments("com.sun.star.configuration.ConfigurationAccess",
                                              SequenceOf(Any(path))),
        UNO_QUERY_THROW);
    ::rtl::OUString version;
    product->getByName("ooSetupVersion") >>= version;
    return ToUtf8(version);
  });
}

long CalcApplication::LastRow() const {
  return Guarded("Application.Rows", [&]() -> long {
    Reference<css::container::XIndexAccess> sheets(book_->Doc()->getSheets(), UNO_QUERY_THROW);
    Reference<css::table::XColumnRowRange> rr(sheets->getByIndex(0), UNO_QUERY_THROW);
    Reference<css::container::XIndexAccess> rows(rr->getRows(), UNO_QUERY_THROW);
    return rows->getCount();
  });
}

void CalcApplication::SetStatusBar(const std::string& text) {
  Guarded("Application.StatusBar", [&] {
    // Every reading sets the same text; the bar already shows it.
    if (indicator_.is() && text == statusText_) return;
    statusText_ = text;
    Reference<css::task::XStatusIndicator> indicator(indicator_, UNO_QUERY);
    if (!indicator.is()) {
      Reference<css::frame::XModel> model = book_->Model();
      Reference<css::frame::XController> controller = model->getCurrentController();
      if (!controller.is()) return;  // a document without a window has no status bar
      Reference<css::task::XStatusIndicatorFactory> factory(controller->getFrame(),
                                                            UNO_QUERY);
      if (!factory.is()) return;
      indicator = factory->createStatusIndicator();
      indicator_ = indicator;
    }
    indicator->end();
    if (!text.empty()) indicator->start(ToOUString(text), 0);
  });
}

ls::CommandBar& CalcApplication::CommandBars(const std::string& name) {
  if (strcasecmp(name.c_str(), TallywayToolbar::kName) != 0) {
    throw ls::OfficeError("There is no command bar named \"" + name + "\"");
  }
  return TallywayToolbar::Instance();
}

void CalcApplication::DoEvents() {
  Guarded("DoEvents", [&] {
    Reference<css::awt::XReschedule> reschedule(css::awt::Toolkit::create(book_->Context()),
                                                UNO_QUERY);
    if (reschedule.is()) reschedule->reschedule();
  });
}

}  // namespace zc::office
