#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include "models/VolumeInfo.h"

namespace sorvela::test {

// The label of this test program's udisks cards ("SV" and its process id), which no other
// run of the tests uses at the same time.
QString ownCardLabel();

// Test programs mount cards of their own at the same time, as temporary mounts
// (/media/sorvela-test-…) or through their udisks daemon (/media/root/<label>, with a
// partition letter or none). True for such a card that is neither `ownMount` nor this
// program's.
bool isOtherTestsMount(const QString& path, const QString& ownMount);

// The machine's real volume list without other test programs' cards, for a library that
// must only see its own.
QFuture<QList<VolumeInfo>> volumesOwnedBy(const QString& ownMount);

}  // namespace sorvela::test
