#include "view/cards/ControlDeviceCardGallery.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include <QVBoxLayout>

struct ControlDeviceCardGallery::Pimpl
{
    QList<QWidget*> cards;
    QWidget* content = nullptr;
    QScrollArea* scrollArea = nullptr;
};

ControlDeviceCardGallery::ControlDeviceCardGallery(QWidget* parent)
    : QGroupBox(parent)
    , d(std::make_shared<Pimpl>())
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    d->scrollArea = new QScrollArea(this);
    d->content = new QWidget;
    auto* contentLayout = new QVBoxLayout(d->content);
    contentLayout->setContentsMargins(9, 9, 9, 9);
    contentLayout->setSpacing(5);
    d->scrollArea->setWidget(d->content);
    d->scrollArea->setWidgetResizable(true);
    // The cards follow the pane's width (their texts elide) rather than scroll under it.
    d->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(d->scrollArea);
    d->content->show();
}

ControlDeviceCardGallery::~ControlDeviceCardGallery() = default;

void ControlDeviceCardGallery::clearCards()
{
    if (d->cards.isEmpty())
        return;

    QLayout* layout = d->content->layout();
    for (QWidget* card : qAsConst(d->cards)) {
        if (!card)
            continue;
        layout->removeWidget(card);
        card->hide();
        // The list is often rebuilt from a card's own button handler (a new search after a
        // network change), so the card must outlive the signal that is being delivered.
        card->deleteLater();
    }
    for (int i = layout->count() - 1; i >= 0; --i) {
        if (layout->itemAt(i)->spacerItem())
            delete layout->takeAt(i);
    }
    d->cards.clear();
    d->scrollArea->setMinimumWidth(0);
}

void ControlDeviceCardGallery::setCards(QList<QWidget*> cards)
{
    clearCards();
    d->cards = cards;
    auto* layout = static_cast<QVBoxLayout*>(d->content->layout());
    for (QWidget* card : qAsConst(d->cards)) {
        if (card)
            layout->addWidget(card);
    }
    if (!d->cards.isEmpty())
        layout->addStretch();
    // The list is never narrower than a card: a narrower pane would cut the cards' buttons
    // off, so the pane collapses instead.
    int widest = 0;
    for (QWidget* card : qAsConst(d->cards)) {
        if (card)
            widest = std::max({widest, card->minimumWidth(), card->minimumSizeHint().width()});
    }
    const QMargins margins = layout->contentsMargins();
    d->scrollArea->setMinimumWidth(widest > 0
                                       ? widest + margins.left() + margins.right() + 2 * d->scrollArea->frameWidth()
                                             + d->scrollArea->verticalScrollBar()->sizeHint().width()
                                       : 0);
}

void ControlDeviceCardGallery::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
}
