/*
 * The Add Device wizard's pages and their sheet, binding the rules of add_device_rules to Qt
 * widgets. The input page stores the search target on the sheet and sends StartDiscovery. The
 * document then feeds replies and the end of the search through the sheet to the browse page. Next
 * on the browse page runs the entry checks, locks the sheet and sends RequestRegistration. The
 * document fills the request through the sheet and reports the result code, and on success the
 * device record stored on the sheet is shown by the End page. The browse page's m_searching,
 * m_registering and m_registered flags decide which of these callbacks take effect and whether
 * Next is enabled.
 */
#include "add_device_wizard.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/message_box.h"
#include "ui/device_info.h"
#include "ui/icons.h"
#include "ui/ip_address_edit.h"
#include "ui/ui_state.h"

namespace pellux {

namespace {

constexpr int kSheetWidth = 587;
constexpr int kSheetHeight = 428;
constexpr int kTitlePixels = 22;
constexpr int kEndMessagePixels = 19;
constexpr int kColumn0Width = 203;
constexpr int kColumn1Width = 137;
// Selectors for listPicture: kImageFound draws the tick, and any other value draws the magnifier.
constexpr int kImageFound = 0;
constexpr int kImageSearching = 1;
// A success without a chosen scanner cannot be used: it is shown as an unknown error.
constexpr int32_t kNoReply = -5;

// The wizard's texts and the rules work on local 8-bit byte strings. local and fromLocal convert
// between them and the QStrings of the widgets, so a filter sees the same bytes the rules count.
QString local(const std::string& s) {
    return QString::fromLocal8Bit(s.c_str());
}

std::string fromLocal(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

// Sized in pixels rather than points, so the title and end message keep the pixel heights given by
// the constants.
QFont pixelFont(int pixels, bool bold) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// The two list pictures: a scanner with a green tick (found) or a magnifier (searching).
QIcon listPicture(int image) {
    // Each call builds a fresh 16x16 pixmap, with the online device picture as the base and the
    // overlay drawn on top.
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(QRect(0, 0, 16, 16), devicePicture(int(DeviceState::Online)));
    if (image == kImageFound) {
        p.setPen(QPen(QColor(0, 150, 0), 2.2));
        p.drawPolyline(QPolygonF({QPointF(7, 11), QPointF(10, 14), QPointF(15, 7)}));
    } else {
        p.setPen(QPen(QColor(40, 40, 40), 1.6));
        p.setBrush(QColor(200, 230, 255, 200));
        p.drawEllipse(QPointF(10.5, 9.5), 3.5, 3.5);
        p.drawLine(QPointF(13, 12), QPointF(15.5, 15.5));
    }
    return QIcon(picture);
}

// The colour band at the top of every page, with the page title in the wizard's title font.
QWidget* headerBand(const QString& title, QWidget* parent) {
    // A QLabel serves as the band: autoFillBackground together with the style sheet paints the
    // gradient behind the title.
    auto* band = new QLabel(title, parent);
    band->setFont(pixelFont(kTitlePixels, true));
    band->setContentsMargins(16, 10, 16, 10);
    band->setMinimumHeight(52);
    band->setAutoFillBackground(true);
    band->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                       "stop:0 #1f4e8c, stop:1 #4f8fd6); }"));
    return band;
}

QLabel* wrapped(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(local(text), parent);
    label->setWordWrap(true);
    return label;
}

// A page: header band, then its own content with margins.
QVBoxLayout* pageLayout(QWizardPage* page, const std::string& title) {
    // The outer layout has zero margins so the band spans the full page width. The content layout
    // gets stretch 1 so it takes the remaining height, and the caller adds its widgets to the
    // returned layout.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(headerBand(local(title), page));
    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 8, 16, 8);
    outer->addLayout(content, 1);
    return content;
}

// A page of this wizard, which knows its sheet.
class WizardPage : public QWizardPage {
protected:
    // The static_cast relies on every page being added to a CPropAddSheet. wizard() is null until
    // setPage, so pages call this only from initializePage, validatePage and later callbacks,
    // never from their constructors.
    CPropAddSheet* owner() const { return static_cast<CPropAddSheet*>(wizard()); }
};

// A line edit whose user changes go through a filter rule; programmatic changes do not.
class FilteredEdit : public QLineEdit {
public:
    using Rule = std::function<FilterResult(const std::string&, const std::string&, int)>;

    // textEdited fires only for user edits, not for setText, so setEntry and the filter's own
    // corrections never run the rule again.
    FilteredEdit(const QString& accessibleName, Rule rule, CPropAddSheet* sheet, QWidget* parent)
        : QLineEdit(parent), m_rule(std::move(rule)), m_sheet(sheet) {
        setAccessibleName(accessibleName);
        connect(this, &QLineEdit::textEdited, this, [this](const QString& now) { apply(now); });
    }

    // Updating m_previous as well means the next keystroke is compared against this text, not
    // against whatever the user typed before.
    void setEntry(const std::string& text) {
        m_previous = text;
        setText(local(text));
    }
    std::string entry() const { return fromLocal(text()); }

private:
    // The text is only reset when the rule changed it, so an accepted keystroke keeps Qt's caret.
    // m_previous becomes the rule's text: if the rule refuses "AB" becoming "AB!", the edit shows
    // "AB" again and m_previous stays "AB". Any message is shown after the text has been restored.
    void apply(const QString& now) {
        const std::string current = fromLocal(now);
        const FilterResult r = m_rule(m_previous, current, cursorPosition());
        if (r.text != current) {
            setText(local(r.text));
            setCursorPosition(r.caret);
        }
        m_previous = r.text;
        if (!r.message.empty())
            m_sheet->message(r.message, platform::MB_ICONWARNING);
    }

    Rule m_rule;
    CPropAddSheet* m_sheet;
    std::string m_previous;
};

// The End page's summary: focusing it puts the caret at the end, nothing selected.
class SummaryEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // The base handler runs first, then moveCursor with its default anchor mode clears any
    // selection and leaves the caret after the last character.
    void focusInEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusInEvent(event);
        moveCursor(QTextCursor::End);
    }
};

}  // namespace

// ---- welcome -------------------------------------------------------------------------------

class CPropAddWelcome : public WizardPage {
public:
    // The trailing stretch keeps both texts at the top of the page.
    explicit CPropAddWelcome(const WizardTexts& texts) {
        auto* content = pageLayout(this, texts.welcomeTitle);
        content->addWidget(wrapped(texts.welcomeText1, this));
        content->addSpacing(12);
        content->addWidget(wrapped(texts.welcomeText2, this));
        content->addStretch(1);
    }
};

// ---- search method -------------------------------------------------------------------------

class CPropAddInput : public WizardPage {
public:
    // The two radio buttons share a parent and so are auto-exclusive. Each handler acts only on
    // being switched on, since switching one on switches the other off.
    explicit CPropAddInput(const WizardTexts& texts) {
        auto* content = pageLayout(this, texts.inputTitle);
        content->addWidget(wrapped(texts.inputDescription, this));
        content->addSpacing(8);
        content->addWidget(wrapped(texts.methodTitle, this));
        m_browse = new QRadioButton(local(texts.method1), this);
        m_byAddress = new QRadioButton(local(texts.method2), this);
        content->addWidget(m_browse);
        content->addWidget(m_byAddress);
        auto* row = new QHBoxLayout;
        row->addSpacing(24);
        auto* label = new QLabel(local(texts.ipText + ":"), this);
        m_address = new IpAddressEdit(this);
        m_address->setAccessibleName(local(texts.ipText));
        label->setBuddy(m_address);
        row->addWidget(label);
        row->addWidget(m_address);
        row->addStretch(1);
        content->addLayout(row);
        content->addStretch(1);
        connect(m_browse, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                m_address->setEnabled(false);
        });
        connect(m_byAddress, &QRadioButton::toggled, this, [this](bool on) {
            if (on) {
                m_address->setEnabled(true);
                m_address->setFocus();
            }
        });
    }

    // Runs each time the page is entered, so browse mode is restored first. The preset is taken
    // only once, and an invalid preset text still switches to address mode, with address 0.
    void initializePage() override {
        m_browse->setChecked(true);
        m_address->setEnabled(false);
        if (std::optional<uint32_t> preset = owner()->takePresetAddress()) {
            m_byAddress->setChecked(true);
            m_address->setAddress(*preset);
            m_address->setEnabled(true);
        }
    }

    // The address is read in both modes, but only address mode checks it or stores it; browse mode
    // stores 0. closedByCommand is read right after sendCommand, so it only catches a close that
    // alreadyRegistered performs during that call. In that case false keeps QWizard from advancing
    // a closed dialog.
    bool validatePage() override {
        CPropAddSheet* sheet = owner();
        const bool byAddress = m_byAddress->isChecked();
        const uint32_t address = m_address->address();
        if (byAddress && !acceptableScannerAddress(address)) {
            sheet->message(sheet->texts().ipMessage, platform::MB_ICONWARNING);
            return false;
        }
        sheet->setSearchTarget(byAddress, byAddress ? address : 0);
        // The document answers with a search or, for a registered address, closes the wizard.
        sheet->sendCommand(UICommand::StartDiscovery);
        return !sheet->closedByCommand();
    }

private:
    QRadioButton* m_browse = nullptr;
    QRadioButton* m_byAddress = nullptr;
    IpAddressEdit* m_address = nullptr;
};

// ---- browse ----------------------------------------------------------------------------------

class CPropAddSearch : public WizardPage {
public:
    // m_texts refers to the texts the sheet passes in. The filter lambdas capture this and read
    // m_texts when each keystroke arrives.
    CPropAddSearch(const WizardTexts& texts, CPropAddSheet* sheet) : m_texts(texts) {
        auto* content = pageLayout(this, texts.searchTitle);
        content->addWidget(wrapped(texts.searchDescription1, this));
        content->addWidget(wrapped(texts.searchDescription2, this));
        auto* listTitle = new QLabel(local(texts.listTitle), this);
        content->addWidget(listTitle);
        m_list = new QTreeWidget(this);
        m_list->setAccessibleName(local(texts.listTitle));
        m_list->setColumnCount(2);
        m_list->setHeaderLabels({local(texts.listColumn0), local(texts.listColumn1)});
        m_list->header()->setSectionsClickable(false);
        m_list->setColumnWidth(0, kColumn0Width);
        m_list->setColumnWidth(1, kColumn1Width);
        m_list->setRootIsDecorated(false);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_list->setIconSize(QSize(16, 16));
        m_list->setMinimumHeight(96);
        listTitle->setBuddy(m_list);
        content->addWidget(m_list, 1);

        // One rule object serves both the PIN and the confirm edits, so both accept exactly the
        // same input.
        auto pin = [this](const std::string& p, const std::string& c, int caret) {
            return filterPin(p, c, caret, m_texts);
        };
        m_name = new FilteredEdit(local(texts.nameLabel), filterName, sheet, this);
        m_id = new FilteredEdit(
            local(texts.idLabel),
            [this](const std::string& p, const std::string& c, int caret) {
                return filterId(p, c, caret, m_texts);
            },
            sheet, this);
        m_pin = new FilteredEdit(local(texts.pinLabel), pin, sheet, this);
        m_confirm = new FilteredEdit(local(texts.confirmLabel), pin, sheet, this);
        m_pin->setEchoMode(QLineEdit::Password);
        m_confirm->setEchoMode(QLineEdit::Password);
        auto* form = new QFormLayout;
        form->setVerticalSpacing(4);
        form->addRow(local(texts.nameLabel + ":"), m_name);
        form->addRow(local(texts.idLabel + ":"), m_id);
        form->addRow(local(texts.pinLabel + ":"), m_pin);
        form->addRow(local(texts.confirmLabel + ":"), m_confirm);
        m_name->setFixedWidth(167 + 60);
        m_id->setFixedWidth(89);
        m_pin->setFixedWidth(59);
        m_confirm->setFixedWidth(59);
        content->addLayout(form);

        connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { selectionChanged(); });
    }

    // Each time the page is entered, the search starts from nothing. A "searching" row holds row 0
    // and the list stays disabled until searchFinished. completeChanged makes QWizard re-read
    // isComplete, which is false while searching.
    void initializePage() override {
        m_replies.clear();
        m_list->clear();
        m_searching = true;
        m_registering = false;
        m_registered = false;
        m_suggested.clear();
        clearEntries();
        auto* row = new QTreeWidgetItem({local(m_texts.searchingText), QString()});
        row->setIcon(0, listPicture(kImageSearching));
        m_list->addTopLevelItem(row);
        m_list->setEnabled(false);
        emit completeChanged();
    }

    // Next stays disabled during the search, during a registration and when no scanner replied.
    // Whether a row is selected is checked later, in validatePage.
    bool isComplete() const override {
        return !m_searching && !m_registering && m_replies.size() > 0;
    }

    // The row BrowseList returns is the reply's index, and inserting there keeps the placeholder
    // after all replies. After two replies, rows 0 and 1 are replies and the placeholder is row 2.
    // A duplicate reply adds no row.
    void addReply(const DiscoveryRecord& reply) {
        const std::optional<int> row = m_replies.add(reply);
        if (!row)
            return;
        auto* item = new QTreeWidgetItem({local(modelNameOf(reply)), local(addressTextOf(reply))});
        item->setIcon(0, listPicture(kImageFound));
        m_list->insertTopLevelItem(*row, item);
    }

    // Ignored once the search has ended or when another page is current. The placeholder sits at
    // row m_replies.size(), e.g. row 3 after three replies, so that row is taken and deleted. With
    // no replies the list stays disabled and Next stays off. A single reply is selected
    // automatically, which triggers selectionChanged and fills in the suggested name.
    void searchFinished() {
        CPropAddSheet* sheet = owner();
        if (!m_searching || sheet->currentPage() != this)
            return;
        m_searching = false;
        delete m_list->takeTopLevelItem(m_replies.size());
        if (m_replies.size() == 0) {
            emit completeChanged();
            sheet->message(m_texts.notFound, platform::MB_ICONWARNING);
            return;
        }
        m_list->setEnabled(true);
        emit completeChanged();
        if (m_replies.size() == 1) {
            m_list->setCurrentItem(m_list->topLevelItem(0));
            m_list->setFocus();
        }
    }

    // The first Next runs the checks, locks the page and sends the request, then returns false so
    // the page stays. After a success, result() sets m_registered and calls next(), and this
    // second call returns true. No selection counts as NameOrIdMissing, and for AskPinZero only OK
    // goes on to register.
    bool validatePage() override {
        if (m_registered)
            return true;
        CPropAddSheet* sheet = owner();
        const DiscoveryRecord* reply = selectedReply();
        const BrowseEntries e = entries();
        const NextCheck check =
            reply ? checkBrowseEntries(e, sheet->registeredNames(), reply->exceptionFlags)
                  : NextCheck::NameOrIdMissing;
        const std::string text = nextCheckMessage(check, m_texts);
        if (check == NextCheck::AskPinZero) {
            if (sheet->message(text, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) !=
                platform::IDOK)
                return false;
        } else if (check != NextCheck::Passed) {
            sheet->message(text, platform::MB_ICONWARNING);
            if (check == NextCheck::NameExists)
                m_name->setEntry(m_suggested);
            return false;
        }
        // The page is marked as registering before the command goes out, because result() drops
        // any code that arrives while m_registering is false, including one delivered during
        // sendCommand.
        setRegistering(true);
        sheet->sendCommand(UICommand::RequestRegistration);
        return false;
    }

    // Built from the entries as they are when the document asks. With no selected row, the request
    // is left untouched.
    void fillRegistration(RegistrationRecord& request) const {
        if (const DiscoveryRecord* reply = selectedReply())
            request = fillRegistrationRecord(fillDeviceRecord(entries(), *reply));
    }

    // A success without a selected reply is turned into kNoReply. That code is not -1, -2 or -3,
    // so registrationMessage gives the unknown-error text. Failures unlock the page and leave it
    // showing.
    void result(int32_t code) {
        if (!m_registering)
            return;
        CPropAddSheet* sheet = owner();
        const DiscoveryRecord* reply = selectedReply();
        if (code == 0 && reply) {
            sheet->setDevice(fillDeviceRecord(entries(), *reply));
            m_registered = true;
            setRegistering(false);
            // Leaves the page once the request that brought the result has returned.
            QTimer::singleShot(0, sheet, [sheet] { sheet->next(); });
            return;
        }
        setRegistering(false);
        sheet->message(registrationMessage(code == 0 ? kNoReply : code, m_texts),
                       platform::MB_ICONWARNING);
    }

private:
    // The lock makes the sheet ignore Cancel, Esc and the close button. The edits come back only
    // when a row is still selected, and completeChanged re-reads isComplete, which is false while
    // registering.
    void setRegistering(bool on) {
        m_registering = on;
        CPropAddSheet* sheet = owner();
        sheet->setLocked(on);
        m_list->setEnabled(!on);
        const bool edits = !on && selectedReply() != nullptr;
        for (QLineEdit* edit : {m_name, m_id, m_pin, m_confirm})
            edit->setEnabled(edits);
        emit completeChanged();
        sheet->button(QWizard::BackButton)->setEnabled(!on);
        sheet->button(QWizard::CancelButton)->setEnabled(!on);
    }

    // The selected row's index in the tree is the reply's index in m_replies, because rows were
    // inserted at the positions BrowseList returned.
    const DiscoveryRecord* selectedReply() const {
        const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
        if (selected.isEmpty())
            return nullptr;
        return m_replies.at(m_list->indexOfTopLevelItem(selected.front()));
    }

    BrowseEntries entries() const {
        return {m_name->entry(), m_id->entry(), m_pin->entry(), m_confirm->entry()};
    }

    // Both PINs start as "0000". setEntry bypasses the filters, and the edits stay disabled until
    // a row is selected.
    void clearEntries() {
        m_name->setEntry("");
        m_id->setEntry("");
        m_pin->setEntry("0000");
        m_confirm->setEntry("0000");
        for (QLineEdit* edit : {m_name, m_id, m_pin, m_confirm})
            edit->setEnabled(false);
    }

    // Each new selection replaces the typed name with a fresh suggestion but keeps the ID and
    // PINs. The suggestion is stored so a NameExists failure in validatePage can put it back.
    void selectionChanged() {
        const DiscoveryRecord* reply = selectedReply();
        if (reply == nullptr) {
            clearEntries();
            return;
        }
        for (QLineEdit* edit : {m_name, m_id, m_pin, m_confirm})
            edit->setEnabled(!m_registering);
        m_suggested = suggestName(modelNameOf(*reply), owner()->registeredNames());
        m_name->setEntry(m_suggested);
    }

    const WizardTexts& m_texts;
    BrowseList m_replies;
    QTreeWidget* m_list = nullptr;
    FilteredEdit* m_name = nullptr;
    FilteredEdit* m_id = nullptr;
    FilteredEdit* m_pin = nullptr;
    FilteredEdit* m_confirm = nullptr;
    std::string m_suggested;
    // m_searching runs from initializePage until searchFinished; m_registering covers one request
    // in flight; m_registered lets the next validatePage pass.
    bool m_searching = false;
    bool m_registering = false;
    bool m_registered = false;
};

// ---- end -------------------------------------------------------------------------------------

class CPropAddEnd : public WizardPage {
public:
    // As the final page, it shows Finish under the loaded text instead of Next.
    explicit CPropAddEnd(const WizardTexts& texts) {
        auto* content = pageLayout(this, texts.endTitle);
        auto* message = new QLabel(local(texts.endMessage), this);
        message->setFont(pixelFont(kEndMessagePixels, false));
        message->setWordWrap(true);
        content->addWidget(message);
        m_summary = new SummaryEdit(this);
        m_summary->setReadOnly(true);
        m_summary->setAccessibleName(local(texts.endMessage));
        content->addWidget(m_summary, 1);
        setFinalPage(true);
        setButtonText(QWizard::FinishButton, local(texts.finishButton));
    }

    // The record is the one result() stored on the sheet. The summary's "\r\n" breaks become "\n"
    // for the plain-text edit.
    void initializePage() override {
        const std::string summary = summaryText(owner()->deviceRecord(), owner()->texts());
        m_summary->setPlainText(
            local(summary).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

private:
    SummaryEdit* m_summary = nullptr;
};

// ---- the sheet -------------------------------------------------------------------------------

CPropAddSheet::CPropAddSheet(const DialogContext& context, const std::string& title)
    : QWizard(context.parent), m_context(context), m_texts(WizardTexts::load()) {
    // The options hide Back on the first page and hide Back and Cancel on the End page, so once a
    // device is registered the wizard can only be finished. The pages' ids 0 to 3 give QWizard's
    // default order.
    setWindowTitle(local(title));
    setObjectName(QStringLiteral("AddDeviceWizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoBackButtonOnLastPage |
               QWizard::NoCancelButtonOnLastPage);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setButtonText(QWizard::BackButton, local(m_texts.backButton));
    setButtonText(QWizard::NextButton, local(m_texts.nextButton));
    setButtonText(QWizard::CancelButton, local(m_texts.cancelButton));
    if (m_texts.rightToLeft)
        setLayoutDirection(Qt::RightToLeft);
    // m_device starts all zero, so deviceRecord() gives an empty record until a registration
    // succeeds.
    std::memset(&m_device, 0, sizeof m_device);

    setPage(WelcomePage, new CPropAddWelcome(m_texts));
    m_input = new CPropAddInput(m_texts);
    setPage(InputPage, m_input);
    m_search = new CPropAddSearch(m_texts, this);
    setPage(SearchPage, m_search);
    m_end = new CPropAddEnd(m_texts);
    setPage(EndPage, m_end);
    setStartId(WelcomePage);
    // Logical pixels: Qt scales them with the screen's device-pixel ratio.
    setFixedSize(kSheetWidth, kSheetHeight);
}

CPropAddSheet::~CPropAddSheet() = default;

void CPropAddSheet::setPresetAddress(const std::string& address) {
    m_preset = address;
}

// One-shot: the preset is cleared after the first read, so entering the input page again does not
// reapply it. Unparsable text gives 0 rather than nothing, so address mode is still chosen.
std::optional<uint32_t> CPropAddSheet::takePresetAddress() {
    if (!m_preset)
        return std::nullopt;
    const std::optional<uint32_t> value = parseDottedAddress(*m_preset);
    m_preset.reset();
    // A text that is no address still opens the address mode, with the field left empty.
    return value.value_or(0);
}

// True only for Finish. Cancel and alreadyRegistered both end through reject.
bool CPropAddSheet::runModal() {
    return exec() == QDialog::Accepted;
}

void CPropAddSheet::bringToFront() {
    raise();
    activateWindow();
}

void CPropAddSheet::setSearchTarget(bool byAddress, uint32_t address) {
    m_byAddress = byAddress;
    m_target = address;
}

// In browse mode the target is 0, which asks all scanners.
void CPropAddSheet::fillDiscoveryRequest(DiscoveryRecord& request) {
    request = fillDiscoveryRecord(m_byAddress ? m_target : 0);
}

// Address mode with target 0 still counts as a broadcast search.
int CPropAddSheet::searchMode() const {
    return m_byAddress && m_target != 0 ? kSearchByAddress : kSearchBroadcast;
}

// The document's callbacks go straight to the browse page, and the page's own flags decide whether
// they take effect.
void CPropAddSheet::addDiscoveredDevice(const DiscoveryRecord& reply) {
    m_search->addReply(reply);
}

void CPropAddSheet::discoveryFinished() {
    m_search->searchFinished();
}

void CPropAddSheet::fillRegistrationRequest(RegistrationRecord& request) {
    m_search->fillRegistration(request);
}

void CPropAddSheet::registrationResult(int32_t result) {
    m_search->result(result);
}

// The flag is what validatePage on the input page reads. The lock is cleared and the base reject
// is called directly, so the lock check in the override cannot keep the wizard open.
void CPropAddSheet::alreadyRegistered() {
    message(m_texts.alreadyRegistered, platform::MB_ICONWARNING);
    m_closedByCommand = true;
    m_locked = false;
    QWizard::reject();
}

// The search resumes at the replaced position, so "A\r\nB" becomes "A\nB" in one pass. The return
// value is the button pressed, which validatePage compares with IDOK.
int CPropAddSheet::message(const std::string& text, uint32_t flags) {
    std::string shown = text;
    for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at))
        shown.replace(at, 2, "\n");
    if (m_texts.rightToLeft)
        flags |= platform::MB_RTLREADING;
    return platform::messageBox(shown, m_messageTitle, flags);
}

// Without a command handler in the context, the command is dropped.
void CPropAddSheet::sendCommand(UICommand command) {
    if (m_context.sendCommand)
        m_context.sendCommand(command);
}

// Gives an empty list when the context has no document, so no name counts as registered.
std::vector<std::string> CPropAddSheet::registeredNames() const {
    std::vector<std::string> names;
    if (m_context.document) {
        for (const DeviceRecord& device : m_context.document->devices())
            names.push_back(fieldText(device.name, sizeof device.name));
    }
    return names;
}

void CPropAddSheet::setLocked(bool locked) {
    m_locked = locked;
}

// Both Cancel and Esc reach the dialog through reject, so this one check covers both while locked.
void CPropAddSheet::reject() {
    if (m_locked)
        return;
    QWizard::reject();
}

// The title-bar close button arrives here instead of through reject, so the lock is checked again.
void CPropAddSheet::closeEvent(QCloseEvent* event) {
    if (m_locked) {
        event->ignore();
        return;
    }
    QWizard::closeEvent(event);
}

}  // namespace pellux
