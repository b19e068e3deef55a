#pragma once

#include <QGroupBox>
#include <QList>

#include <memory>

// The scrolling list of device cards on the start page. The gallery owns the cards it is
// given and deletes them when it clears them.
class ControlDeviceCardGallery : public QGroupBox
{
    Q_OBJECT

public:
    explicit ControlDeviceCardGallery(QWidget* parent = nullptr);
    ~ControlDeviceCardGallery() override;

    void clearCards();
    // Replaces the shown cards; the cards stay at the top of the list.
    void setCards(QList<QWidget*> cards);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Pimpl;
    std::shared_ptr<Pimpl> d;
};
