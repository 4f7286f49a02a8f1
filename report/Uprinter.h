#pragma once
// The report window: a page preview with a strip of page thumbnails, the two page choices
// CB_corr and CB_sketch, print (through the printer dialog), PDF and close. The pages are built
// anew whenever the window opens and whenever a page choice changes.
#include <QDialog>
#include <QPrinter>
#include <functional>
#include <memory>

#include "lang/Usprache.h"
#include "report/report_data.h"

class QCheckBox;
class QListWidget;
class QPrintPreviewWidget;
class QPushButton;

namespace tessaran {

// The questions the window asks, replaceable so that tests answer them.
struct ReportDialogs {
  // The printer dialog; true when confirmed.
  std::function<bool(QPrinter&, QWidget*)> confirm_printer;
  // The PDF file to write; empty when cancelled.
  std::function<QString(QWidget*, const QString& suggested)> pdf_file;
  // A notice with an OK button.
  std::function<void(QWidget*, const QString&)> message;
  // Printers known to the system; the print button needs one.
  std::function<bool()> printer_installed;
};
ReportDialogs standard_report_dialogs();

// Writes the report to a PDF file (A4, 5 mm margins as on a printer). False when the file
// cannot be written.
bool write_report_pdf(const QString& file, const ReportData& data, bool with_corr, bool with_sketch);

class TF_printer : public QDialog {
  Q_OBJECT
 public:
  TF_printer(const LanguageTable& lang, std::function<ReportData()> source, QWidget* parent,
             ReportDialogs dialogs = standard_report_dialogs());
  ~TF_printer() override;

  // Collects the data again and shows the window modally.
  int show_report();
  // Rebuilds the pages from the collected data (CB_corr / CB_sketch clicked, window opened).
  void CreatePages();
  int page_count() const { return page_count_; }
  const ReportData& data() const { return data_; }

  // Toolbar commands.
  void bsSkinButtonLabel1Click();  // print
  void bsSkinButtonLabel2Click();  // close
  void pdf_click();

  void apply_language(const LanguageTable& lang);

 private:
  void build_thumbnails();
  void update_print_button();

  const LanguageTable& lang_;
  std::function<ReportData()> source_;
  ReportDialogs dialogs_;
  ReportData data_;
  int page_count_ = 0;
  std::unique_ptr<QPrinter> printer_;
  QPrintPreviewWidget* preview_ = nullptr;
  QListWidget* thumbnails_ = nullptr;
  QCheckBox* CB_corr = nullptr;
  QCheckBox* CB_sketch = nullptr;
  QPushButton* print_button_ = nullptr;
  QPushButton* close_button_ = nullptr;
  QPushButton* pdf_button_ = nullptr;
};

}  // namespace tessaran
