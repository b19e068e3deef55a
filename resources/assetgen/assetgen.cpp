// Build-time helper: renders the drawn pictures into the formats the program loads and
// typesets the user guides as PDF.
//   assetgen image <in.svg> <out.png|out.ico> <width> <height>
//   assetgen pdf <in.html> <out.pdf> <title>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgRenderer>
#include <QTextDocument>

#include <cstdio>

namespace {

int renderImage(const QString& input, const QString& output, int width, int height)
{
    QSvgRenderer renderer(input);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "assetgen: cannot read %s\n", qPrintable(input));
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    QImageWriter writer(output);
    if (!writer.write(image)) {
        std::fprintf(stderr, "assetgen: cannot write %s: %s\n", qPrintable(output), qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}

int typeset(const QString& input, const QString& output, const QString& title)
{
    QFile file(input);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "assetgen: cannot read %s\n", qPrintable(input));
        return 1;
    }
    QPdfWriter writer(output);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Barcode Reader"));
    writer.setResolution(300);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                     QPageLayout::Millimeter));

    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    document.setHtml(QString::fromUtf8(file.readAll()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", qPrintable(output));
        return 1;
    }
    // Lay the text out in points, then scale to the writer's device pixels.
    const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
    const qreal scale = writer.resolution() / 72.0;
    document.setPageSize(page.size());
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        painter.scale(scale, scale);
        painter.translate(0, -i * page.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * page.height(), page.width(), page.height());
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args.at(1) == QLatin1String("image"))
        return renderImage(args.at(2), args.at(3), args.at(4).toInt(), args.at(5).toInt());
    if (args.size() == 5 && args.at(1) == QLatin1String("pdf"))
        return typeset(args.at(2), args.at(3), args.at(4));
    std::fprintf(stderr, "usage: assetgen image <in.svg> <out> <width> <height> | pdf <in.html> <out.pdf> <title>\n");
    return 2;
}
