/*
 * Stacks the groups' layouts in one top-aligned, margin-free column on a container made under the
 * parent. A header click, delivered queued, leaves that group the only open one and is passed on
 * as SigToolBtnIndex.
 */
#include "TNToolBox.h"

#include "TNToolBoxItem.h"

#include <QVBoxLayout>
#include <QWidget>

TNToolBox::TNToolBox(QWidget *parent)
{
    m_pContainer = new QWidget(parent);
    m_pLayout = new QVBoxLayout(m_pContainer);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    m_pLayout->setAlignment(Qt::AlignTop);
    m_pContainer->show();
}

TNToolBox::~TNToolBox()
{
    // The container goes first and takes the items' widgets and layouts with it; each item then
    // deletes only what is left.
    delete m_pContainer;
    qDeleteAll(m_items);
}

void TNToolBox::AddItem(TNToolBoxItem *item)
{
    // Queued: a header click changes the box on the next pass of the event loop.
    connect(item, &TNToolBoxItem::SigToolBtnClieck, this, &TNToolBox::OnToolBtnClieck, Qt::QueuedConnection);
    m_items.append(item);
    m_pLayout->addLayout(item->layout());
}

void TNToolBox::SetCurrentIndex(int index)
{
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->SetContentVisible(i == index);
}

void TNToolBox::OnToolBtnClieck(int index)
{
    SetCurrentIndex(index);
    emit SigToolBtnIndex(index);
}
