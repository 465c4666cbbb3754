/*
 * Builds the XML parts of an OpenDocument text, spreadsheet or presentation file in which each
 * page shows one scanned JPEG. contentXml picks a body writer by DocumentKind. Each writer scales
 * a picture to fit a box (the page minus margins) with fitInto and places it through imageFrame.
 * Lengths are whole hundredths of a millimetre, written as millimetres by length(). Picture i is
 * referenced as pictureEntry(i) in both content.xml and manifestXml, so the archive must store the
 * JPEGs under those names, and the page count given to manifestXml must match the page list given
 * to contentXml.
 */
#include "odf_document.h"

#include <cmath>

namespace pellux::office {

namespace {

// A4 portrait for text and spreadsheet pages, the suite's 16:9 slide for presentations.
constexpr Size kA4{21000, 29700};
// 15 mm on every side of an A4 page (210 x 297 mm).
constexpr long kPageMargin = 1500;
// 280 x 157.5 mm; 28000 / 15750 is 16:9.
constexpr Size kSlide{28000, 15750};
// Used only to shrink the picture box: the slide's page layout itself has zero margins.
constexpr long kSlideMargin = 750;
// Room left below an image in a text page for the line that holds it, and in a spreadsheet
// page against rounding, so that no image spills onto a page of its own.
constexpr long kLineRoom = 800;

// Shared by the root elements of styles.xml and content.xml.
const char* const kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\""
    " office:version=\"1.2\"";

const char* const kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Formats hundredths of a millimetre with two decimals: 2100 gives "21.00mm", 7 gives "0.07mm".
std::string length(long hundredths) {
    std::string digits = std::to_string(hundredths % 100);
    if (digits.size() < 2)
        digits.insert(0, "0");
    return std::to_string(hundredths / 100) + "." + digits + "mm";
}

// Encodes a code point as 1 to 4 UTF-8 bytes; 0xFFFD becomes EF BF BD.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The code point at text[at], or 0xFFFD for a malformed sequence; at moves past what was read.
uint32_t nextCodePoint(const std::string& text, size_t& at) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    // A byte that is neither ASCII nor a valid lead byte, such as a stray continuation byte,
    // consumes one byte and yields 0xFFFD.
    const uint8_t lead = byte(at++);
    if (lead < 0x80)
        return lead;
    int extra;
    uint32_t cp;
    uint32_t least;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i) {
        // A truncated sequence stops before the offending byte without consuming it, so the next
        // call decodes that byte afresh.
        if (at >= text.size() || (byte(at) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = cp << 6 | (byte(at++) & 0x3F);
    }
    // least rejects overlong forms; for example, C0 AF decodes to 0x2F, which is below 0x80.
    // Surrogates and values past 0x10FFFF are rejected as well.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

// The character ranges XML 1.0 allows: most control characters, as well as 0xFFFE and 0xFFFF, are
// refused.
bool allowedInXml(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
}

// A frame holding page i's picture, with its file name as the text a screen reader reads.
std::string imageFrame(size_t i, const PageImage& page, Size size, const std::string& placement) {
    // placement carries the anchoring or position attributes each document kind needs, inserted
    // before the size.
    return "<draw:frame draw:name=\"Image " + std::to_string(i + 1) + "\"" + placement +
           " svg:width=\"" + length(size.width) + "\" svg:height=\"" + length(size.height) +
           "\"><draw:image xlink:href=\"" + pictureEntry(i) +
           "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>"
           "<svg:title>" +
           xmlEscape(page.title) + "</svg:title></draw:frame>";
}

// The same margin is applied to all four sides; extra is appended inside the properties element.
std::string pageLayout(const char* name, Size page, long margin, const char* orientation,
                       const std::string& extra = {}) {
    const std::string m = length(margin);
    return std::string("<style:page-layout style:name=\"") + name +
           "\"><style:page-layout-properties fo:page-width=\"" + length(page.width) +
           "\" fo:page-height=\"" + length(page.height) + "\" style:print-orientation=\"" +
           orientation + "\" fo:margin-top=\"" + m + "\" fo:margin-bottom=\"" + m +
           "\" fo:margin-left=\"" + m + "\" fo:margin-right=\"" + m + "\"" + extra +
           "/></style:page-layout>";
}

std::string textBody(const std::vector<PageImage>& pages) {
    // 180 mm wide and 259 mm high: the A4 page minus margins, less kLineRoom below the picture.
    const Size box{kA4.width - 2 * kPageMargin, kA4.height - 2 * kPageMargin - kLineRoom};
    std::string body =
        "<office:automatic-styles>"
        "<style:style style:name=\"P1\" style:family=\"paragraph\">"
        "<style:paragraph-properties fo:text-align=\"center\" fo:margin-top=\"0mm\" "
        "fo:margin-bottom=\"0mm\"/></style:style>"
        "<style:style style:name=\"P2\" style:family=\"paragraph\">"
        "<style:paragraph-properties fo:text-align=\"center\" fo:margin-top=\"0mm\" "
        "fo:margin-bottom=\"0mm\" fo:break-before=\"page\"/></style:style>"
        "<style:style style:name=\"fr1\" style:family=\"graphic\">"
        "<style:graphic-properties style:vertical-pos=\"top\" style:vertical-rel=\"baseline\"/>"
        "</style:style></office:automatic-styles><office:body><office:text>";
    for (size_t i = 0; i < pages.size(); ++i) {
        // Every paragraph after the first uses P2, whose break-before starts a new page, so each
        // picture gets its own page.
        body += std::string("<text:p text:style-name=\"") + (i == 0 ? "P1" : "P2") + "\">";
        body += imageFrame(i, pages[i], fitInto(pages[i].info.aspect(), box),
                           " draw:style-name=\"fr1\" text:anchor-type=\"as-char\"");
        body += "</text:p>";
    }
    return body + "</office:text></office:body>";
}

std::string spreadsheetBody(const std::vector<PageImage>& pages) {
    // kLineRoom is also taken from the width here: 172 x 259 mm.
    const Size box{kA4.width - 2 * kPageMargin - kLineRoom,
                   kA4.height - 2 * kPageMargin - kLineRoom};
    std::string body =
        "<office:automatic-styles><style:style style:name=\"ta1\" style:family=\"table\" "
        "style:master-page-name=\"Default\"><style:table-properties table:display=\"true\"/>"
        "</style:style></office:automatic-styles><office:body><office:spreadsheet>";
    for (size_t i = 0; i < pages.size(); ++i) {
        // One sheet per picture, named "Page N", with the picture as a shape at the sheet's
        // top-left corner.
        body += "<table:table table:name=\"Page " + std::to_string(i + 1) +
                "\" table:style-name=\"ta1\"><table:shapes>";
        body += imageFrame(i, pages[i], fitInto(pages[i].info.aspect(), box),
                           " svg:x=\"0mm\" svg:y=\"0mm\"");
        body +=
            "</table:shapes><table:table-column/><table:table-row><table:table-cell/>"
            "</table:table-row></table:table>";
    }
    return body + "</office:spreadsheet></office:body>";
}

std::string presentationBody(const std::vector<PageImage>& pages) {
    // 265 x 142.5 mm inside the slide's 7.5 mm margins.
    const Size box{kSlide.width - 2 * kSlideMargin, kSlide.height - 2 * kSlideMargin};
    std::string body = "<office:body><office:presentation>";
    for (size_t i = 0; i < pages.size(); ++i) {
        // For a portrait scan with aspect 0.75, the picture is height-limited: width = round(14250
        // * 0.75) = 10688. It is then placed at x = (28000 - 10688) / 2 = 8656 ("86.56mm") and y =
        // 750 ("7.50mm").
        const Size size = fitInto(pages[i].info.aspect(), box);
        // Centred on the slide.
        const std::string placement = " svg:x=\"" + length((kSlide.width - size.width) / 2) +
                                      "\" svg:y=\"" + length((kSlide.height - size.height) / 2) +
                                      "\"";
        body += "<draw:page draw:name=\"Page " + std::to_string(i + 1) +
                "\" draw:master-page-name=\"Default\">";
        body += imageFrame(i, pages[i], size, placement);
        body += "</draw:page>";
    }
    return body + "</office:presentation></office:body>";
}

}  // namespace

// Scales to the largest size of the given width-to-height ratio that fits the box. For example, a
// 2480 x 3508 scan (aspect about 0.707) in the 18000 x 25900 text box is wider than the box ratio
// of 0.695, so it takes the full width with height round(18000 / 0.707) = 25461.
Size fitInto(double aspect, Size box) {
    // A zero, negative, NaN or infinite aspect, such as one from a zero density, falls back to a
    // square.
    if (!(aspect > 0) || !std::isfinite(aspect))
        aspect = 1;
    if (aspect >= double(box.width) / double(box.height)) {
        long height = std::lround(double(box.width) / aspect);
        // The floor of 1 keeps an extremely wide or tall picture from getting a zero dimension.
        return {box.width, std::max(1L, height)};
    }
    long width = std::lround(double(box.height) * aspect);
    return {std::max(1L, width), box.height};
}

// Decodes the text, replaces malformed or XML-forbidden characters with U+FFFD, escapes the five
// markup characters and re-encodes the rest. For example, "a<" followed by byte 01 becomes "a&lt;"
// followed by EF BF BD.
std::string xmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = nextCodePoint(text, at);
        if (!allowedInXml(cp))
            cp = 0xFFFD;
        switch (cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                appendUtf8(out, cp);
        }
    }
    return out;
}

const char* mimeType(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::Text:
            return "application/vnd.oasis.opendocument.text";
        case DocumentKind::Spreadsheet:
            return "application/vnd.oasis.opendocument.spreadsheet";
        case DocumentKind::Presentation:
            return "application/vnd.oasis.opendocument.presentation";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

const char* extension(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::Text:
            return ".odt";
        case DocumentKind::Spreadsheet:
            return ".ods";
        case DocumentKind::Presentation:
            return ".odp";
    }
    return "";
}

// Entries are 1-based: index 0 is "Pictures/1.jpg".
std::string pictureEntry(size_t index) {
    return "Pictures/" + std::to_string(index + 1) + ".jpg";
}

// The root entry carries the document's MIME type, and one image/jpeg entry is added for each of
// the pages pictures.
std::string manifestXml(DocumentKind kind, size_t pages) {
    std::string xml = std::string(kXmlDeclaration) +
                      "<manifest:manifest "
                      "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                      "manifest:version=\"1.2\">\n"
                      " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
                      "manifest:media-type=\"" +
                      mimeType(kind) +
                      "\"/>\n"
                      " <manifest:file-entry manifest:full-path=\"content.xml\" "
                      "manifest:media-type=\"text/xml\"/>\n"
                      " <manifest:file-entry manifest:full-path=\"styles.xml\" "
                      "manifest:media-type=\"text/xml\"/>\n";
    for (size_t i = 0; i < pages; ++i)
        xml += " <manifest:file-entry manifest:full-path=\"" + pictureEntry(i) +
               "\" manifest:media-type=\"image/jpeg\"/>\n";
    return xml + "</manifest:manifest>\n";
}

// Writes a single page layout, pm1, and one master page that uses it. The master is named
// "Default" for sheets and slides, matching the master-page-name their content bodies refer to.
std::string stylesXml(DocumentKind kind) {
    std::string layout;
    const char* master = "Default";
    switch (kind) {
        case DocumentKind::Text:
            layout = pageLayout("pm1", kA4, kPageMargin, "portrait");
            master = "Standard";  // the text document's page style
            break;
        case DocumentKind::Spreadsheet:
            // No header or footer element: printed sheets carry only the picture. Sheets break
            // pages at whole columns, which would cut the picture: each prints on one page.
            layout = pageLayout("pm1", kA4, kPageMargin, "portrait", " style:scale-to-pages=\"1\"");
            break;
        case DocumentKind::Presentation:
            // Zero margins here; pictures keep their distance from the edge through the smaller
            // box in presentationBody.
            layout = pageLayout("pm1", kSlide, 0, "landscape");
            break;
    }
    return std::string(kXmlDeclaration) + "<office:document-styles" + kNamespaces +
           "><office:automatic-styles>" + layout +
           "</office:automatic-styles><office:master-styles><style:master-page style:name=\"" +
           master +
           "\" style:page-layout-name=\"pm1\"/></office:master-styles>"
           "</office:document-styles>\n";
}

// The body is chosen by kind and wrapped in the document-content root with the shared namespaces.
std::string contentXml(DocumentKind kind, const std::vector<PageImage>& pages) {
    std::string body;
    switch (kind) {
        case DocumentKind::Text:
            body = textBody(pages);
            break;
        case DocumentKind::Spreadsheet:
            body = spreadsheetBody(pages);
            break;
        case DocumentKind::Presentation:
            body = presentationBody(pages);
            break;
    }
    return std::string(kXmlDeclaration) + "<office:document-content" + kNamespaces + ">" + body +
           "</office:document-content>\n";
}

}  // namespace pellux::office
