// The catalogue's words, held to the tests' own copy: every member of
// texts::Catalogue and of texts::EnglishBeside, rendered with the values the
// copy was rendered with, byte for byte as the installer said them before the
// texts became a catalogue. A member the copy or this list does not have, or
// has in another place, fails the build; a changed word fails the test.
#include "base/texts.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "base/version.h"
#include "testsupport/messages.h"

namespace vostrel {
namespace {

namespace copy = testing::copy;

// `text` with every placeholder {n} filled by "<n>", as the copy has it.
template <std::size_t N>
std::string rendered(const Text<N>& text) {
  const auto sample = [](std::size_t n) { return "<" + std::to_string(n) + ">"; };
  return [&]<std::size_t... I>(std::index_sequence<I...>) { return text(sample(I + 1)...); }(
      std::make_index_sequence<N>{});
}

template <typename Catalogue>
struct Member {
  std::string_view name;
  std::string (*render)(const Catalogue&);
};

// A member, by its name in the catalogue, and its rendering.
#define VOSTREL_MEMBER(Catalogue, name) \
  Member<Catalogue> { #name, [](const Catalogue& catalogue) { return rendered(catalogue.name); } }

constexpr Member<texts::Catalogue> kCatalogueMembers[] = {
    VOSTREL_MEMBER(texts::Catalogue, cannotCreateDirectory),
    VOSTREL_MEMBER(texts::Catalogue, cannotOpenDirectory),
    VOSTREL_MEMBER(texts::Catalogue, cannotMove),
    VOSTREL_MEMBER(texts::Catalogue, cannotMoveTo),
    VOSTREL_MEMBER(texts::Catalogue, cannotRemove),
    VOSTREL_MEMBER(texts::Catalogue, cannotReadFile),
    VOSTREL_MEMBER(texts::Catalogue, cannotWriteFile),
    VOSTREL_MEMBER(texts::Catalogue, cannotReadAttributes),
    VOSTREL_MEMBER(texts::Catalogue, cannotListDirectory),
    VOSTREL_MEMBER(texts::Catalogue, cannotSetPermissions),
    VOSTREL_MEMBER(texts::Catalogue, cannotCreateLink),
    VOSTREL_MEMBER(texts::Catalogue, cannotFindHome),
    VOSTREL_MEMBER(texts::Catalogue, cannotMakeRandomIdentifier),
    VOSTREL_MEMBER(texts::Catalogue, cannotBreakDownTime),
    VOSTREL_MEMBER(texts::Catalogue, cannotStartProgram),
    VOSTREL_MEMBER(texts::Catalogue, cannotAwaitProgram),
    VOSTREL_MEMBER(texts::Catalogue, cannotParsePropertyList),
    VOSTREL_MEMBER(texts::Catalogue, cannotUseTemporary),
    VOSTREL_MEMBER(texts::Catalogue, cannotPlaceAddon),
    VOSTREL_MEMBER(texts::Catalogue, notAPropertyList),
    VOSTREL_MEMBER(texts::Catalogue, temporaryCannotBePrivate),
    VOSTREL_MEMBER(texts::Catalogue, addonPlacedByAnother),
    VOSTREL_MEMBER(texts::Catalogue, linkRefused),
    VOSTREL_MEMBER(texts::Catalogue, zipSizeInvalid),
    VOSTREL_MEMBER(texts::Catalogue, zipEndRecordMissing),
    VOSTREL_MEMBER(texts::Catalogue, zipMultiVolume),
    VOSTREL_MEMBER(texts::Catalogue, zipDirectoryInvalid),
    VOSTREL_MEMBER(texts::Catalogue, zipDirectoryDamaged),
    VOSTREL_MEMBER(texts::Catalogue, zipNameInvalid),
    VOSTREL_MEMBER(texts::Catalogue, zipUnsafePath),
    VOSTREL_MEMBER(texts::Catalogue, zipSpecialEntry),
    VOSTREL_MEMBER(texts::Catalogue, zipLocalInvalid),
    VOSTREL_MEMBER(texts::Catalogue, zipLocalMismatch),
    VOSTREL_MEMBER(texts::Catalogue, zipIncomplete),
    VOSTREL_MEMBER(texts::Catalogue, zipStructureDamaged),
    VOSTREL_MEMBER(texts::Catalogue, extractionFailed),
    VOSTREL_MEMBER(texts::Catalogue, extractorOutputUnreadable),
    VOSTREL_MEMBER(texts::Catalogue, extractorEndedBySignal),
    VOSTREL_MEMBER(texts::Catalogue, notDetected),
    VOSTREL_MEMBER(texts::Catalogue, notDirectory),
    VOSTREL_MEMBER(texts::Catalogue, notPlainDirectory),
    VOSTREL_MEMBER(texts::Catalogue, unidentified),
    VOSTREL_MEMBER(texts::Catalogue, pathTooLong),
    VOSTREL_MEMBER(texts::Catalogue, otherUsersFolder),
    VOSTREL_MEMBER(texts::Catalogue, foundSeparator),
    VOSTREL_MEMBER(texts::Catalogue, foundUserConfiguration),
    VOSTREL_MEMBER(texts::Catalogue, foundApplication),
    VOSTREL_MEMBER(texts::Catalogue, foundFlatpakConfiguration),
    VOSTREL_MEMBER(texts::Catalogue, foundPortable),
    VOSTREL_MEMBER(texts::Catalogue, foundDistributionPackage),
    VOSTREL_MEMBER(texts::Catalogue, foundTarball),
    VOSTREL_MEMBER(texts::Catalogue, foundSnap),
    VOSTREL_MEMBER(texts::Catalogue, foundFlatpak),
    VOSTREL_MEMBER(texts::Catalogue, foundBelowMinimum),
    VOSTREL_MEMBER(texts::Catalogue, foundFirstTime),
    VOSTREL_MEMBER(texts::Catalogue, targetLabel),
    VOSTREL_MEMBER(texts::Catalogue, placeOfAnotherUser),
    VOSTREL_MEMBER(texts::Catalogue, placeLeftOut),
    VOSTREL_MEMBER(texts::Catalogue, nothingFoundMac),
    VOSTREL_MEMBER(texts::Catalogue, nothingFoundLinux),
    VOSTREL_MEMBER(texts::Catalogue, allBelowMinimum),
    VOSTREL_MEMBER(texts::Catalogue, versionSeparator),
    VOSTREL_MEMBER(texts::Catalogue, payloadDamaged),
    VOSTREL_MEMBER(texts::Catalogue, noTemporaryDirectory),
    VOSTREL_MEMBER(texts::Catalogue, temporaryInsideAddon),
    VOSTREL_MEMBER(texts::Catalogue, stagingReplaced),
    VOSTREL_MEMBER(texts::Catalogue, stagedFileDamaged),
    VOSTREL_MEMBER(texts::Catalogue, addonTakenByAnother),
    VOSTREL_MEMBER(texts::Catalogue, oldAddonKept),
    VOSTREL_MEMBER(texts::Catalogue, recoveryFailed),
    VOSTREL_MEMBER(texts::Catalogue, okButton),
    VOSTREL_MEMBER(texts::Catalogue, nextButton),
    VOSTREL_MEMBER(texts::Catalogue, cancelButton),
    VOSTREL_MEMBER(texts::Catalogue, confirmButton),
    VOSTREL_MEMBER(texts::Catalogue, customScripts),
    VOSTREL_MEMBER(texts::Catalogue, customScriptsWithZip),
    VOSTREL_MEMBER(texts::Catalogue, nameAndVersion),
    VOSTREL_MEMBER(texts::Catalogue, versionLines),
    VOSTREL_MEMBER(texts::Catalogue, choiceText),
    VOSTREL_MEMBER(texts::Catalogue, confirmTitle),
    VOSTREL_MEMBER(texts::Catalogue, confirmText),
    VOSTREL_MEMBER(texts::Catalogue, firstInstall),
    VOSTREL_MEMBER(texts::Catalogue, backupPlan),
    VOSTREL_MEMBER(texts::Catalogue, blenderRunning),
    VOSTREL_MEMBER(texts::Catalogue, blenderMaybeRunning),
    VOSTREL_MEMBER(texts::Catalogue, noPayload),
    VOSTREL_MEMBER(texts::Catalogue, doneTitle),
    VOSTREL_MEMBER(texts::Catalogue, doneText),
    VOSTREL_MEMBER(texts::Catalogue, backupNote),
    VOSTREL_MEMBER(texts::Catalogue, errorTitle),
    VOSTREL_MEMBER(texts::Catalogue, removeErrorTitle),
    VOSTREL_MEMBER(texts::Catalogue, nothingToRemove),
    VOSTREL_MEMBER(texts::Catalogue, removedTitle),
    VOSTREL_MEMBER(texts::Catalogue, removedText),
    VOSTREL_MEMBER(texts::Catalogue, unexpectedError),
    VOSTREL_MEMBER(texts::Catalogue, versionListName),
    VOSTREL_MEMBER(texts::Catalogue, namedList),
    VOSTREL_MEMBER(texts::Catalogue, informationSignName),
    VOSTREL_MEMBER(texts::Catalogue, usage),
    VOSTREL_MEMBER(texts::Catalogue, usageLayouts),
    VOSTREL_MEMBER(texts::Catalogue, usageError),
    VOSTREL_MEMBER(texts::Catalogue, missingValue),
    VOSTREL_MEMBER(texts::Catalogue, notCombinable),
    VOSTREL_MEMBER(texts::Catalogue, unknownLayout),
    VOSTREL_MEMBER(texts::Catalogue, unknownOption),
    VOSTREL_MEMBER(texts::Catalogue, versionForm),
    VOSTREL_MEMBER(texts::Catalogue, versionNoForm),
    VOSTREL_MEMBER(texts::Catalogue, placeWithoutInstall),
    VOSTREL_MEMBER(texts::Catalogue, noDisplay),
    VOSTREL_MEMBER(texts::Catalogue, noDisplayInsteadLinux),
};

constexpr Member<texts::EnglishBeside> kEnglishBesideMembers[] = {
    VOSTREL_MEMBER(texts::EnglishBeside, usage),
    VOSTREL_MEMBER(texts::EnglishBeside, usageLayouts),
    VOSTREL_MEMBER(texts::EnglishBeside, usageError),
    VOSTREL_MEMBER(texts::EnglishBeside, missingValue),
    VOSTREL_MEMBER(texts::EnglishBeside, notCombinable),
    VOSTREL_MEMBER(texts::EnglishBeside, unknownLayout),
    VOSTREL_MEMBER(texts::EnglishBeside, unknownOption),
    VOSTREL_MEMBER(texts::EnglishBeside, versionForm),
    VOSTREL_MEMBER(texts::EnglishBeside, versionNoForm),
    VOSTREL_MEMBER(texts::EnglishBeside, placeWithoutInstall),
    VOSTREL_MEMBER(texts::EnglishBeside, noDisplay),
    VOSTREL_MEMBER(texts::EnglishBeside, noDisplayReasonLinux),
    VOSTREL_MEMBER(texts::EnglishBeside, noDisplayReasonMac),
    VOSTREL_MEMBER(texts::EnglishBeside, noDisplayInsteadLinux),
    VOSTREL_MEMBER(texts::EnglishBeside, noDisplayInsteadMac),
};

#undef VOSTREL_MEMBER

// Stands for a text of any number of values, to fill a catalogue's members
// without writing a word.
struct AnyText {
  template <std::size_t N>
  operator Text<N>() const;
};

template <typename Catalogue, std::size_t... I>
constexpr bool fills(std::index_sequence<I...>) {
  return requires { Catalogue{((void)I, AnyText{})...}; };
}

// Whether `count` texts, no more and no fewer, make a Catalogue.
template <typename Catalogue, std::size_t count>
constexpr bool madeOf = fills<Catalogue>(std::make_index_sequence<count>{});

// A catalogue is made of exactly the members listed above, so a member added
// to it and not to the list (nor to the copy, below) fails the build here;
// and one that leaves a text out is no catalogue: no member has a default, so
// a language that misses a sentence does not compile.
static_assert(madeOf<texts::Catalogue, std::size(kCatalogueMembers)>);
static_assert(!madeOf<texts::Catalogue, std::size(kCatalogueMembers) - 1>);
static_assert(madeOf<texts::EnglishBeside, std::size(kEnglishBesideMembers)>);
static_assert(!madeOf<texts::EnglishBeside, std::size(kEnglishBesideMembers) - 1>);
static_assert(std::size(kCatalogueMembers) == std::size(copy::kChinese));
static_assert(std::size(kEnglishBesideMembers) == std::size(copy::kEnglishBeside));

template <typename Catalogue, std::size_t count>
void expectAsCopied(const Catalogue& catalogue, const Member<Catalogue> (&members)[count],
                    const copy::Rendering (&copied)[count]) {
  for (std::size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(copied[i].name);
    EXPECT_EQ(members[i].name, copied[i].name) << "the copy lists the members in another order";
    EXPECT_EQ(members[i].render(catalogue), copied[i].text);
  }
}

TEST(Texts, EveryChineseTextReadsAsBefore) { expectAsCopied(texts::kChinese, kCatalogueMembers, copy::kChinese); }

TEST(Texts, TheEnglishBesideReadsAsBefore) {
  expectAsCopied(texts::kEnglishBeside, kEnglishBesideMembers, copy::kEnglishBeside);
}

TEST(Texts, TheDisplayNameIsTheCopys) {
  ASSERT_EQ(copy::kElsewhere[0].name, "displayName");
  EXPECT_EQ(std::string_view(kDisplayName), copy::kElsewhere[0].text);
}

}  // namespace
}  // namespace vostrel
