#include "report/Uprinter.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "report/report_pages.h"

namespace tessaran {

namespace {

constexpr int kThumbnailWidth = 144;  // px, ThumbnailPreview1
constexpr int kThumbnailDpi = 16;     // an A4 page of about 130 × 190 px
const QMarginsF kPrinterMargins(5, 5, 5, 5);  // mm

QString text(const LanguageTable& lang, int id) { return QString::fromStdString(lang.lang_str(id)); }

}  // namespace

ReportDialogs standard_report_dialogs() {
  ReportDialogs d;
  d.confirm_printer = [](QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
  };
  d.pdf_file = [](QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, "PDF", suggested, "PDF (*.pdf)");
  };
  d.message = [](QWidget* parent, const QString& text) {
    QMessageBox::information(parent, "TessaranPC", text, QMessageBox::Ok);
  };
  d.printer_installed = [] { return !QPrinterInfo::availablePrinters().isEmpty(); };
  return d;
}

bool write_report_pdf(const QString& file, const ReportData& data, bool with_corr, bool with_sketch) {
  QPdfWriter writer(file);
  if (!writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                        kPrinterMargins, QPageLayout::Millimeter)))
    return false;
  writer.setResolution(600);
  writer.setCreator(kReportTitle);
  writer.setTitle(kReportTitle);
  DeviceCanvas canvas(writer);
  const int pages = CreatePages(canvas, data, with_corr, with_sketch);
  // A document without pages still needs one for a valid PDF file.
  if (pages == 0) {
    QPainter blank;
    if (!blank.begin(&writer)) return false;
    blank.end();
  }
  const QFileInfo written(file);
  return written.exists() && written.size() > 0;
}

TF_printer::TF_printer(const LanguageTable& lang, std::function<ReportData()> source,
                       QWidget* parent, ReportDialogs dialogs)
    : QDialog(parent), lang_(lang), source_(std::move(source)), dialogs_(std::move(dialogs)),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  setObjectName("TF_printer");
  setWindowTitle("TessaranPC");
  setModal(true);
  printer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      kPrinterMargins, QPageLayout::Millimeter));
  printer_->setDocName("TPrintPreview Sample Print");

  auto* toolbar = new QHBoxLayout;
  print_button_ = new QPushButton(this);
  print_button_->setObjectName("bsSkinButtonLabel1");
  print_button_->setProperty("tag", 4);
  pdf_button_ = new QPushButton(this);
  pdf_button_->setObjectName("B_pdf");
  pdf_button_->setProperty("tag", 590);
  close_button_ = new QPushButton(this);
  close_button_->setObjectName("bsSkinButtonLabel2");
  close_button_->setProperty("tag", 57);
  CB_corr = new QCheckBox(this);
  CB_corr->setObjectName("CB_corr");
  CB_corr->setProperty("tag", 14);
  CB_corr->setChecked(true);
  CB_sketch = new QCheckBox(this);
  CB_sketch->setObjectName("CB_sketch");
  CB_sketch->setProperty("tag", 43);
  for (QWidget* w : {static_cast<QWidget*>(print_button_), static_cast<QWidget*>(pdf_button_),
                     static_cast<QWidget*>(close_button_), static_cast<QWidget*>(CB_corr),
                     static_cast<QWidget*>(CB_sketch)})
    toolbar->addWidget(w);
  toolbar->addStretch();

  thumbnails_ = new QListWidget(this);
  thumbnails_->setObjectName("ThumbnailPreview1");
  thumbnails_->setFixedWidth(kThumbnailWidth);
  thumbnails_->setViewMode(QListView::IconMode);
  thumbnails_->setFlow(QListView::TopToBottom);
  thumbnails_->setIconSize(QSize(kThumbnailWidth - 20, 2 * kThumbnailWidth));
  thumbnails_->setMovement(QListView::Static);
  preview_ = new QPrintPreviewWidget(printer_.get(), this);
  preview_->setObjectName("PrintPreview");
  preview_->setZoomMode(QPrintPreviewWidget::FitInView);
  connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
    DeviceCanvas canvas(*printer);
    tessaran::CreatePages(canvas, data_, CB_corr->isChecked(), CB_sketch->isChecked());
  });
  connect(thumbnails_, &QListWidget::currentRowChanged, this,
          [this](int row) { if (row >= 0) preview_->setCurrentPage(row + 1); });

  auto* body = new QHBoxLayout;
  body->addWidget(thumbnails_);
  body->addWidget(preview_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(toolbar);
  layout->addLayout(body, 1);
  resize(900, 1000);

  connect(print_button_, &QPushButton::clicked, this, &TF_printer::bsSkinButtonLabel1Click);
  connect(close_button_, &QPushButton::clicked, this, &TF_printer::bsSkinButtonLabel2Click);
  connect(pdf_button_, &QPushButton::clicked, this, &TF_printer::pdf_click);
  connect(CB_corr, &QCheckBox::clicked, this, &TF_printer::CreatePages);
  connect(CB_sketch, &QCheckBox::clicked, this, &TF_printer::CreatePages);
  apply_language(lang_);
}

TF_printer::~TF_printer() = default;

void TF_printer::apply_language(const LanguageTable& lang) {
  for (QWidget* w : findChildren<QWidget*>()) {
    const int id = w->property("tag").toInt();
    if (id <= 0) continue;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text(lang, id));
  }
}

int TF_printer::show_report() {
  data_ = source_ ? source_() : ReportData{};
  CreatePages();
  return exec();
}

void TF_printer::CreatePages() {
  // The page images give the page count and the thumbnails; the preview draws its own pages
  // for the chosen printer.
  ImageCanvas pages(kThumbnailDpi);
  page_count_ = tessaran::CreatePages(pages, data_, CB_corr->isChecked(), CB_sketch->isChecked());
  thumbnails_->clear();
  for (size_t i = 0; i < pages.images().size(); ++i) {
    auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(pages.images()[i])),
                                     QString::number(i + 1), thumbnails_);
    item->setTextAlignment(Qt::AlignHCenter);
  }
  preview_->updatePreview();
  update_print_button();
}

void TF_printer::update_print_button() {
  print_button_->setEnabled(page_count_ > 0 && dialogs_.printer_installed &&
                            dialogs_.printer_installed());
  pdf_button_->setEnabled(page_count_ > 0);
}

void TF_printer::bsSkinButtonLabel1Click() {
  if (!print_button_->isEnabled()) return;
  if (!dialogs_.confirm_printer(*printer_, this)) return;  // the window stays open
  setWindowTitle("TessaranPC - Preparing to print...");
  preview_->print();
  setWindowTitle("TessaranPC");
  accept();
}

void TF_printer::bsSkinButtonLabel2Click() { reject(); }

void TF_printer::pdf_click() {
  const QString file = dialogs_.pdf_file(this, data_.pdf_name);
  if (file.isEmpty()) return;
  if (!write_report_pdf(file, data_, CB_corr->isChecked(), CB_sketch->isChecked()))
    dialogs_.message(this, text(lang_, 592) + "\n" + file);
}

}  // namespace tessaran
