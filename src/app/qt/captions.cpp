// SPDX-License-Identifier: MIT
#include "app/qt/captions.h"

#include <QCoreApplication>
#include <QTranslator>

#include "report/message_catalogue.h"

namespace pexom {

namespace {

class CaptionTranslator final : public QTranslator {
  public:
    explicit CaptionTranslator(QObject* parent) : QTranslator(parent) {
        // Built with the module: a missing catalogue is a broken build, shown in English.
        [[maybe_unused]] bool loaded = m_japanese.load(":/i18n/pexom_ja.qm");
        Q_ASSERT(loaded);
    }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (MessageCatalogue::CurrentLanguage() != MessageCatalogue::Language::Japanese) {
            return {};  // the source text
        }
        return m_japanese.translate(context, sourceText, disambiguation, n);
    }
    bool isEmpty() const override { return m_japanese.isEmpty(); }

  private:
    QTranslator m_japanese;
};

}  // namespace

void InstallCaptions(QCoreApplication& application) {
    QCoreApplication::installTranslator(new CaptionTranslator(&application));
}

}  // namespace pexom
