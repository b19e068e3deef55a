// Build-time helper: renders the drawn pictures into the formats the program loads and
// typesets the user guides as PDF.
//   assetgen image <in.svg> <out.png|out.ico> <width> <height>
//   assetgen pdf <in.html> <out.pdf> <title>
//   assetgen textpictures <out dir>   (the byte and token pictures of the text composers)

#include <QAbstractTextDocumentLayout>
#include <QDir>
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

// Draws the SVG at input over the whole of a transparent ARGB image of exactly width by height.
// The writer picks the format from the output file's suffix, such as .png or .ico. Returns 0 on
// success. It returns 1, after a message on stderr, when the input cannot be parsed or the file
// cannot be written.
int renderImage(const QString& input, const QString& output, int width, int height)
{
    QSvgRenderer renderer(input);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "assetgen: cannot read %s\n", qPrintable(input));
        return 1;
    }
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so without this fill the areas the drawing leaves
    // untouched would keep whatever the memory held.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // The painter is ended before the image is written, so every stroke is finished in the image
    // the writer saves.
    painter.end();
    QImageWriter writer(output);
    if (!writer.write(image)) {
        std::fprintf(stderr, "assetgen: cannot write %s: %s\n", qPrintable(output), qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}

// Lays the HTML out as A4 portrait with 20 mm margins at 300 dpi and writes one PDF page per
// document page. Returns 0 or 1 in the same way as renderImage.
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
    // A writer whose output cannot be opened shows up here, when the painter cannot begin on it.
    if (!painter.begin(&writer)) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", qPrintable(output));
        return 1;
    }
    // Lay the text out in points, then scale to the writer's device pixels.
    const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
    // Worked numbers: 300 / 72 is about 4.17 device pixels per point. A4 less the margins is 170
    // by 257 mm, about 482 by 729 points of paint area.
    const qreal scale = writer.resolution() / 72.0;
    // Giving the document a page size makes it paginate at that height, so pageCount is the number
    // of PDF pages to emit.
    document.setPageSize(page.size());
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.save();
        painter.scale(scale, scale);
        // The clip is set after the translation, so it is in layout coordinates. For i = 1 the
        // layout band from 729 to 1458 points is shifted to the top of the sheet, and nothing
        // outside it is drawn. save and restore keep scale and shift from piling up across pages.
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

// Indexed by the byte code itself, 0 through 0x20, so byteFace depends on it holding exactly 33
// names in this order.
const char* const kControlNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                     "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                     "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",  "SP"};

// What a byte looks like on its picture: the control name, the character, or its hex code.
QString byteFace(int code)
{
    // Codes up to 0x20 get a name from the table, so code must not be negative. For example, 0x41
    // gives "A", 0x7F gives "DEL" and 0xA9 gives "A9".
    if (code <= 0x20)
        return QString::fromLatin1(kControlNames[code]);
    if (code == 0x7F)
        return QStringLiteral("DEL");
    if (code > 0x7F)
        return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    // The face is placed inside SVG text, where a raw < or & would leave the file unparsable; 0x3C
    // becomes "&lt;".
    return QString(QChar(code)).toHtmlEscaped();
}

// Replaces any existing file with the UTF-8 text. Returns false, after a message, when the file
// cannot be opened or written.
bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        std::fprintf(stderr, "assetgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A small framed tag for inline use in the composers' edits, 16 units high.
QString inlinePicture(const QString& face, const QString& fill, const QString& stroke)
{
    // 7 units per character plus 6: "NUL" gives width 27, a frame 26 wide and text centred at
    // 13.5. Each arg fills the lowest remaining marker, so the calls must follow the order %1 to
    // %6.
    const int width = 6 + 7 * int(face.size());
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"16\" viewBox=\"0 0 %1 16\">"
                          "<rect x=\"0.5\" y=\"0.5\" width=\"%2\" height=\"15\" rx=\"3\" fill=\"%4\" stroke=\"%5\"/>"
                          "<text x=\"%3\" y=\"12\" font-family=\"DejaVu Sans Mono\" font-size=\"11\" "
                          "text-anchor=\"middle\" fill=\"#1a1a1a\">%6</text></svg>\n")
        .arg(width)
        .arg(width - 1)
        .arg(width / 2.0)
        .arg(fill, stroke, face);
}

// The face of a board button, 80 x 15: the hex code and what the byte is.
QString boardFace(int code)
{
    // For 0x41 this gives "41" beside a black "A". For 0x0A it gives "0A" beside "LF" in the
    // second colour, which marks control codes, space, DEL and codes above 0x7F.
    const QString hex = QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    const bool printable = code > 0x20 && code < 0x7F;
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"80\" height=\"15\" viewBox=\"0 0 80 15\">"
               "<text x=\"6\" y=\"11.5\" font-family=\"DejaVu Sans Mono\" font-size=\"10\" fill=\"#7a7a7a\">%1</text>"
               "<text x=\"34\" y=\"11.5\" font-family=\"DejaVu Sans Mono\" font-size=\"11\" fill=\"%3\">%2</text>"
               "</svg>\n")
        .arg(hex, byteFace(code), printable ? QStringLiteral("#000000") : QStringLiteral("#1d5fa8"));
}

// Returns 1 at the first folder or file that fails, and leaves the files already written in place.
int textPictures(const QString& outDir)
{
    const QDir out(outDir);
    for (const char* sub : {"ascii", "asciiButton", "outputtype"}) {
        if (!out.mkpath(QString::fromLatin1(sub))) {
            std::fprintf(stderr, "assetgen: cannot make %s/%s\n", qPrintable(outDir), sub);
            return 1;
        }
    }
    for (int code = 0; code < 256; ++code) {
        // File names use lowercase hex, because no toUpper is applied here: 10 gives "0a.svg",
        // while its face shows "LF".
        const QString name = QStringLiteral("%1.svg").arg(code, 2, 16, QLatin1Char('0'));
        if (!writeText(out.filePath("ascii/" + name), inlinePicture(byteFace(code), "#fff4c2", "#c9a227"))
            || !writeText(out.filePath("asciiButton/" + name), boardFace(code)))
            return 1;
    }
    const char* const tokens[] = {"code_content", "code_type", "code_pos", "decode_length", "angle"};
    for (int i = 0; i < 5; ++i) {
        // No fill character is needed, since 0x31 to 0x35 already have two digits; the files are
        // 31.svg to 35.svg, one per entry of tokens.
        const QString name = QStringLiteral("%1.svg").arg(0x31 + i, 2, 16);
        if (!writeText(out.filePath("outputtype/" + name),
                       inlinePicture(QString::fromLatin1(tokens[i]), "#d6ecff", "#3d8bd9")))
            return 1;
    }
    return 0;
}

} // namespace

// Fonts and text layout need a QGuiApplication even though no window opens. A mode is chosen only
// with its exact argument count, args.at(0) being the program.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args.at(1) == QLatin1String("image"))
        return renderImage(args.at(2), args.at(3), args.at(4).toInt(), args.at(5).toInt());
    if (args.size() == 5 && args.at(1) == QLatin1String("pdf"))
        return typeset(args.at(2), args.at(3), args.at(4));
    if (args.size() == 3 && args.at(1) == QLatin1String("textpictures"))
        return textPictures(args.at(2));
    std::fprintf(stderr, "usage: assetgen image <in.svg> <out> <width> <height> | pdf <in.html> <out.pdf> <title> | "
                         "textpictures <dir>\n");
    // Exit code 2 for misuse is kept apart from the 1 that a failed operation returns.
    return 2;
}
