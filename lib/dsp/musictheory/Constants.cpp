// The library's constants that need dynamic initialisation, built together in dependency order:
// modes and scales, key types, the chord-type table, clefs.

#include <dsp/musictheory/Chord.h>
#include <dsp/musictheory/Clef.h>
#include <dsp/musictheory/Key.h>
#include <dsp/musictheory/Scale.h>
#include <dsp/musictheory/detail/ConstInit.h>
#include <dsp/musictheory/detail/Constants.h>

#include <array>
#include <new>

namespace ostrel::MusicTheory
{

namespace detail
{
// Holds the constants as members of one object, so a single constructor call builds them all in a
// known order. Members are built in the order they are declared below, whatever the order of the
// initialiser list, so a member that uses another has to be declared after it.
struct ConstantsStore
{
    // An Interval is given as its number and its size in semitones: (5, 7) is the perfect fifth,
    // (5, 6) the diminished and (5, 8) the augmented one, and (9, 14) is a whole tone above the
    // octave. The numerals and pitches used here are read while this runs, so they must already
    // have their values. The text names are separate from the member names: noChord is called "N"
    // and power "5".
    ConstantsStore()
        : ionian ("ionian", Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V, Numeral::VI,
                  Numeral::VII),
          dorian ("dorian", Numeral::I, Numeral::II, Numeral::IIIb, Numeral::IV, Numeral::V, Numeral::VI,
                  Numeral::VIIb),
          phrygian ("phrygian", Numeral::I, Numeral::IIb, Numeral::IIIb, Numeral::IV, Numeral::V,
                    Numeral::VIb, Numeral::VIIb),
          lydian ("lydian", Numeral::I, Numeral::II, Numeral::III, Numeral::sharpIV, Numeral::V, Numeral::VI,
                  Numeral::VII),
          mixolydian ("mixolydian", Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V,
                      Numeral::VI, Numeral::VIIb),
          aeolian ("aeolian", Numeral::I, Numeral::II, Numeral::IIIb, Numeral::IV, Numeral::V, Numeral::VIb,
                   Numeral::VIIb),
          locrian ("locrian", Numeral::I, Numeral::IIb, Numeral::IIIb, Numeral::IV, Numeral::Vb, Numeral::VIb,
                   Numeral::VIIb),
          diatonicMajor ("maj", Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V, Numeral::VI,
                         Numeral::VII),
          diatonicMinor ("min", Numeral::I, Numeral::II, Numeral::IIIb, Numeral::IV, Numeral::V, Numeral::VIb,
                         Numeral::VIIb),
          harmonicMinor ("harmmin", Numeral::I, Numeral::II, Numeral::IIIb, Numeral::IV, Numeral::V,
                         Numeral::VIb, Numeral::VII),
          melodicMinor ("melomin", Numeral::I, Numeral::II, Numeral::IIIb, Numeral::IV, Numeral::V,
                        Numeral::VI, Numeral::VII),
          pentatonicMajor ("pentMaj", Numeral::I, Numeral::II, Numeral::III, Numeral::V, Numeral::VI),
          pentatonicMinor ("pentMin", Numeral::I, Numeral::II, Numeral::IIIb, Numeral::V, Numeral::VIb),
          chromatic ("chromatic",
                     {Numeral::I, Numeral::IIb, Numeral::II, Numeral::IIIb, Numeral::III, Numeral::IV,
                      Numeral::sharpIV, Numeral::V, Numeral::VIb, Numeral::VI, Numeral::VIIb, Numeral::VII}),
          diatonicScales{&diatonicMajor, &diatonicMinor, &harmonicMinor, &melodicMinor},
          keyTypeMajor ("maj", diatonicMajor), keyTypeMinor ("min", diatonicMinor), noChord ("N"),
          power ("5", {Interval (1, 0), Interval (5, 7)}),
          major ("maj", {Interval (1, 0), Interval (3, 4), Interval (5, 7)}),
          minor ("min", {Interval (1, 0), Interval (3, 3), Interval (5, 7)}),
          diminished ("dim", {Interval (1, 0), Interval (3, 3), Interval (5, 6)}),
          augmented ("aug", {Interval (1, 0), Interval (3, 4), Interval (5, 8)}),
          suspendedSecond ("sus2", {Interval (1, 0), Interval (2, 2), Interval (5, 7)}),
          suspendedFourth ("sus4", {Interval (1, 0), Interval (4, 5), Interval (5, 7)}),
          majorSeventh ("maj7", {Interval (1, 0), Interval (3, 4), Interval (5, 7), Interval (7, 11)}),
          minorSeventh ("min7", {Interval (1, 0), Interval (3, 3), Interval (5, 7), Interval (7, 10)}),
          dominantSeventh ("7", {Interval (1, 0), Interval (3, 4), Interval (5, 7), Interval (7, 10)}),
          diminishedSeventh ("dim7", {Interval (1, 0), Interval (3, 3), Interval (5, 6), Interval (7, 9)}),
          halfDiminishedSeventh ("hdim7",
                                 {Interval (1, 0), Interval (3, 3), Interval (5, 6), Interval (7, 10)}),
          majorSixth ("maj6", {Interval (1, 0), Interval (3, 4), Interval (5, 7), Interval (6, 9)}),
          minorSixth ("min6", {Interval (1, 0), Interval (3, 3), Interval (5, 7), Interval (6, 9)}),
          dominantNinth (
              "9", {Interval (1, 0), Interval (3, 4), Interval (5, 7), Interval (7, 10), Interval (9, 14)}),
          majorNinth ("maj9", {Interval (1, 0), Interval (3, 4), Interval (5, 7), Interval (7, 11),
                               Interval (9, 14)}),
          minorNinth ("min9", {Interval (1, 0), Interval (3, 3), Interval (5, 7), Interval (7, 10),
                               Interval (9, 14)}),
          chordTypes{&noChord,
                     &power,
                     &major,
                     &minor,
                     &diminished,
                     &augmented,
                     &suspendedSecond,
                     &suspendedFourth,
                     &majorSeventh,
                     &minorSeventh,
                     &dominantSeventh,
                     &diminishedSeventh,
                     &halfDiminishedSeventh,
                     &majorSixth,
                     &minorSixth,
                     &dominantNinth,
                     &majorNinth,
                     &minorNinth},
          frenchViolin (Pitch::G4, 0), treble (Pitch::G4, 1), soprano (Pitch::C4, 0),
          mezzoSoprano (Pitch::C4, 1), alto (Pitch::C4, 2), tenor (Pitch::C4, 3), baritoneC (Pitch::C4, 4),
          baritoneF (Pitch::F3, 2), bass (Pitch::F3, 3), subBass (Pitch::F3, 4)
    {
    }

    // Ionian and aeolian have the same degrees as diatonicMajor and diatonicMinor below, but they
    // are separate objects of another type with names of their own.
    Mode ionian, dorian, phrygian, lydian, mixolydian, aeolian, locrian;
    DiatonicScale diatonicMajor, diatonicMinor, harmonicMinor, melodicMinor;
    PentatonicScale pentatonicMajor, pentatonicMinor;
    ChromaticScale chromatic;
    // Points at members of this same object, so a copied store would still refer to the original's
    // scales. The order is the index order of getDiatonicScale. The size must follow the list in
    // the constructor: too few entries there would leave null pointers at the end, which the loops
    // over this array would dereference.
    std::array<const DiatonicScale*, 4> diatonicScales;

    // Declared after the scales because each key type is built from one of them.
    KeyType keyTypeMajor, keyTypeMinor;

    ChordType noChord, power, major, minor, diminished, augmented, suspendedSecond, suspendedFourth,
        majorSeventh, minorSeventh, dominantSeventh, diminishedSeventh, halfDiminishedSeventh, majorSixth,
        minorSixth, dominantNinth, majorNinth, minorNinth;
    // The order here is the order in which getChordTypeTable hands the types out. A new chord type
    // needs a member above, an entry in the constructor's list and a larger size here; raising the
    // size alone leaves a null pointer at the end.
    std::array<const ChordType*, 18> chordTypes;

    Clef frenchViolin, treble, soprano, mezzoSoprano, alto, tenor, baritoneC, baritoneF, bass, subBass;
};

namespace
{
/** Raw storage that is itself constant-initialised, so the references below can be bound to it before
    anything has been built. */
union ConstantsStorage
{
    // Starts the one-byte member instead of the store, so no constant's constructor runs here and
    // the object can be initialised at compile time.
    constexpr ConstantsStorage() noexcept : unused() {}
    // The empty body means the store's destructor does not run at exit, so other static objects
    // can still use the constants in their own destructors.
    ~ConstantsStorage() {} // the constants are left alive on purpose

    // Exists only to give the constexpr constructor something to initialise.
    char unused;
    // Becomes the live member when ConstantsInitialiser constructs it in place; until then it is
    // only an address.
    ConstantsStore store;
};

// A static object has a fixed address, which is what lets the references further down be bound to
// its members as constants.
ConstantsStorage storage;
bool constantsAreBuilt = false; // zero-initialised before any dynamic initialisation runs
} // namespace

// The first object of this type to be constructed builds the store, and later ones find the flag
// set and do nothing. Code that reads the constants during static initialisation needs one of
// these objects to be constructed before it.
ConstantsInitialiser::ConstantsInitialiser()
{
    // Static initialisation runs on one thread, so a plain flag is enough.
    if (!constantsAreBuilt)
    {
        // Set before the build, so that another ConstantsInitialiser constructed while the store
        // is being built does not start a second one on top of it.
        constantsAreBuilt = true;
        // Builds the store in the static storage, at the addresses the references already hold, so
        // they become usable without being bound again.
        new (&storage.store) ConstantsStore();
    }
}

// Returns a pointer into the store together with the count, 18. The caller owns nothing, and the
// entries may be read only once the store has been built.
ChordTypeTable getChordTypeTable() noexcept
{
    return {storage.store.chordTypes.data(), static_cast<int> (storage.store.chordTypes.size())};
}
} // namespace detail

// Only the member's address is needed here, so these references are bound before any constant
// exists. Reading through them has to wait until a ConstantsInitialiser has run. The modes all
// share one type, so a reference paired with the wrong member would still compile.
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::ionian = detail::storage.store.ionian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::dorian = detail::storage.store.dorian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::phrygian = detail::storage.store.phrygian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::lydian = detail::storage.store.lydian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::mixolydian = detail::storage.store.mixolydian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::aeolian = detail::storage.store.aeolian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::locrian = detail::storage.store.locrian;

// The store's members carry a prefix here because its plain major and minor are the chord types.
OSTREL_MUSICTHEORY_CONSTINIT const DiatonicScale& DiatonicScale::major = detail::storage.store.diatonicMajor;
OSTREL_MUSICTHEORY_CONSTINIT const DiatonicScale& DiatonicScale::minor = detail::storage.store.diatonicMinor;
OSTREL_MUSICTHEORY_CONSTINIT const DiatonicScale& DiatonicScale::harmonicMinor =
    detail::storage.store.harmonicMinor;
OSTREL_MUSICTHEORY_CONSTINIT const DiatonicScale& DiatonicScale::melodicMinor =
    detail::storage.store.melodicMinor;

// The pentatonic scales have five degrees: major leaves out IV and VII, minor leaves out II's
// neighbour IV and VIIb.
OSTREL_MUSICTHEORY_CONSTINIT const PentatonicScale& PentatonicScale::major =
    detail::storage.store.pentatonicMajor;
OSTREL_MUSICTHEORY_CONSTINIT const PentatonicScale& PentatonicScale::minor =
    detail::storage.store.pentatonicMinor;

OSTREL_MUSICTHEORY_CONSTINIT const ChromaticScale& ChromaticScale::chromatic =
    detail::storage.store.chromatic;

// These are the key types built from diatonicMajor and diatonicMinor, with no key type for the
// harmonic or melodic minor scale.
OSTREL_MUSICTHEORY_CONSTINIT const KeyType& KeyType::major = detail::storage.store.keyTypeMajor;
OSTREL_MUSICTHEORY_CONSTINIT const KeyType& KeyType::minor = detail::storage.store.keyTypeMinor;

// A chord type added to the store needs its reference here as well as its entry in chordTypes: the
// reference gives it a name, the array makes it part of the table.
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::noChord = detail::storage.store.noChord;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::power = detail::storage.store.power;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::major = detail::storage.store.major;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::minor = detail::storage.store.minor;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::diminished = detail::storage.store.diminished;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::augmented = detail::storage.store.augmented;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::suspendedSecond =
    detail::storage.store.suspendedSecond;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::suspendedFourth =
    detail::storage.store.suspendedFourth;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::majorSeventh = detail::storage.store.majorSeventh;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::minorSeventh = detail::storage.store.minorSeventh;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::dominantSeventh =
    detail::storage.store.dominantSeventh;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::diminishedSeventh =
    detail::storage.store.diminishedSeventh;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::halfDiminishedSeventh =
    detail::storage.store.halfDiminishedSeventh;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::majorSixth = detail::storage.store.majorSixth;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::minorSixth = detail::storage.store.minorSixth;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::dominantNinth = detail::storage.store.dominantNinth;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::majorNinth = detail::storage.store.majorNinth;
OSTREL_MUSICTHEORY_CONSTINIT const ChordType& ChordType::minorNinth = detail::storage.store.minorNinth;

// Comparing a clef with one of these compares values, not addresses, so a clef built elsewhere
// with the same pitch, line and line count is equal to it.
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::frenchViolin = detail::storage.store.frenchViolin;
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::treble = detail::storage.store.treble;
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::soprano = detail::storage.store.soprano;
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::mezzoSoprano = detail::storage.store.mezzoSoprano;
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::alto = detail::storage.store.alto;
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::tenor = detail::storage.store.tenor;
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::baritoneC = detail::storage.store.baritoneC;
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::baritoneF = detail::storage.store.baritoneF;
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::bass = detail::storage.store.bass;
OSTREL_MUSICTHEORY_CONSTINIT const Clef& Clef::subBass = detail::storage.store.subBass;

//==============================================================================
int DiatonicScale::getNumDiatonicScales() noexcept
{
    // The count comes from the array's type, so it is 4 whatever the array holds.
    return static_cast<int> (detail::storage.store.diatonicScales.size());
}

// Indices 0 to 3 give major, minor, harmonic minor and melodic minor. The result refers to the
// shared constant itself, so it stays valid and is the same object as, for example,
// DiatonicScale::major.
const DiatonicScale& DiatonicScale::getDiatonicScale (int index)
{
    // The negative check has to come before the cast below, which would turn -1 into a huge
    // unsigned index.
    if (index < 0 || index >= getNumDiatonicScales())
        throw OutOfRangeException ("iIndex", "");
    return *detail::storage.store.diatonicScales[static_cast<std::size_t> (index)];
}

// Asks the predicate once per scale, in index order, and returns copies of those it accepts. The
// vector is empty if it accepts none, and the copies have other addresses than the constants.
std::vector<DiatonicScale> DiatonicScale::getDiatonicScales (const Predicate& predicate)
{
    std::vector<DiatonicScale> accepted;
    for (const auto* scale : detail::storage.store.diatonicScales)
        if (predicate (*scale))
            accepted.push_back (*scale);
    return accepted;
}

} // namespace ostrel::MusicTheory
