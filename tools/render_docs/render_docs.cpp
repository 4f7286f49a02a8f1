// Build-time renderer of the shipped documents: the HTML user manuals become PDF files and the
// SVG application icon becomes the PNG sizes of the icon theme. Runs on the offscreen platform,
// so a build machine needs no display.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <cstdio>

namespace {

int fail(const QString& text) {
  std::fprintf(stderr, "render_docs: %s\n", qPrintable(text));
  return 1;
}

QString missing_image(QTextDocument& doc) {
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.isImageFormat()) continue;
      const QString name = format.toImageFormat().name();
      if (doc.resource(QTextDocument::ImageResource, QUrl(name)).isNull()) return name;
    }
  }
  return {};
}

// A4 with 20 mm margins; images and links resolve against the HTML file's folder.
int html_to_pdf(const QString& html_path, const QString& pdf_path, const QString& title) {
  QFile in(html_path);
  if (!in.open(QIODevice::ReadOnly)) return fail("cannot read " + html_path);
  QTextDocument doc;
  doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(html_path).absolutePath() + "/"));
  doc.setHtml(QString::fromUtf8(in.readAll()));
  doc.setMetaInformation(QTextDocument::DocumentTitle, title);
  // A missing picture would leave a hole and upsets the layout: refuse to render without it.
  if (const QString missing = missing_image(doc); !missing.isEmpty())
    return fail(html_path + ": picture not found: " + missing);

  QPdfWriter pdf(pdf_path);
  pdf.setTitle(title);
  pdf.setCreator("TessaranK610");
  // The document is laid out at 96 dpi like a screen; giving it the page size first makes
  // print() paginate this layout instead of laying out an unbounded copy (slow with tables).
  pdf.setResolution(96);
  pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
  doc.setPageSize(QSizeF(pdf.width(), pdf.height()));
  doc.print(&pdf);
  return QFileInfo(pdf_path).size() > 0 ? 0 : fail("nothing written to " + pdf_path);
}

int svg_to_png(const QString& svg_path, int size, const QString& png_path) {
  QSvgRenderer svg(svg_path);
  if (!svg.isValid()) return fail("cannot read " + svg_path);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  painter.end();
  return image.save(png_path, "PNG") ? 0 : fail("cannot write " + png_path);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 5 && args[1] == "--pdf") return html_to_pdf(args[2], args[3], args[4]);
  if (args.size() == 5 && args[1] == "--png") return svg_to_png(args[2], args[3].toInt(), args[4]);
  return fail("usage: render_docs --pdf IN.html OUT.pdf TITLE | --png IN.svg SIZE OUT.png");
}
