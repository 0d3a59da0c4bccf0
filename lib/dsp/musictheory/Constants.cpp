// The library's constants that need dynamic initialisation, built together in dependency order.

#include <dsp/musictheory/Scale.h>
#include <dsp/musictheory/detail/ConstInit.h>
#include <dsp/musictheory/detail/Constants.h>

#include <array>
#include <new>

namespace ostrel::MusicTheory
{

namespace detail
{
struct ConstantsStore
{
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
          diatonicScales{&diatonicMajor, &diatonicMinor, &harmonicMinor, &melodicMinor}
    {
    }

    Mode ionian, dorian, phrygian, lydian, mixolydian, aeolian, locrian;
    DiatonicScale diatonicMajor, diatonicMinor, harmonicMinor, melodicMinor;
    PentatonicScale pentatonicMajor, pentatonicMinor;
    ChromaticScale chromatic;
    std::array<const DiatonicScale*, 4> diatonicScales;
};

namespace
{
/** Raw storage that is itself constant-initialised, so the references below can be bound to it before
    anything has been built. */
union ConstantsStorage
{
    constexpr ConstantsStorage() noexcept : unused() {}
    ~ConstantsStorage() {} // the constants are left alive on purpose

    char unused;
    ConstantsStore store;
};

ConstantsStorage storage;
bool constantsAreBuilt = false; // zero-initialised before any dynamic initialisation runs
} // namespace

ConstantsInitialiser::ConstantsInitialiser()
{
    // Static initialisation runs on one thread, so a plain flag is enough.
    if (!constantsAreBuilt)
    {
        constantsAreBuilt = true;
        new (&storage.store) ConstantsStore();
    }
}
} // namespace detail

OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::ionian = detail::storage.store.ionian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::dorian = detail::storage.store.dorian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::phrygian = detail::storage.store.phrygian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::lydian = detail::storage.store.lydian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::mixolydian = detail::storage.store.mixolydian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::aeolian = detail::storage.store.aeolian;
OSTREL_MUSICTHEORY_CONSTINIT const Mode& Mode::locrian = detail::storage.store.locrian;

OSTREL_MUSICTHEORY_CONSTINIT const DiatonicScale& DiatonicScale::major = detail::storage.store.diatonicMajor;
OSTREL_MUSICTHEORY_CONSTINIT const DiatonicScale& DiatonicScale::minor = detail::storage.store.diatonicMinor;
OSTREL_MUSICTHEORY_CONSTINIT const DiatonicScale& DiatonicScale::harmonicMinor =
    detail::storage.store.harmonicMinor;
OSTREL_MUSICTHEORY_CONSTINIT const DiatonicScale& DiatonicScale::melodicMinor =
    detail::storage.store.melodicMinor;

OSTREL_MUSICTHEORY_CONSTINIT const PentatonicScale& PentatonicScale::major =
    detail::storage.store.pentatonicMajor;
OSTREL_MUSICTHEORY_CONSTINIT const PentatonicScale& PentatonicScale::minor =
    detail::storage.store.pentatonicMinor;

OSTREL_MUSICTHEORY_CONSTINIT const ChromaticScale& ChromaticScale::chromatic =
    detail::storage.store.chromatic;

//==============================================================================
int DiatonicScale::getNumDiatonicScales() noexcept
{
    return static_cast<int> (detail::storage.store.diatonicScales.size());
}

const DiatonicScale& DiatonicScale::getDiatonicScale (int index)
{
    if (index < 0 || index >= getNumDiatonicScales())
        throw OutOfRangeException ("iIndex", "");
    return *detail::storage.store.diatonicScales[static_cast<std::size_t> (index)];
}

std::vector<DiatonicScale> DiatonicScale::getDiatonicScales (const Predicate& predicate)
{
    std::vector<DiatonicScale> accepted;
    for (const auto* scale : detail::storage.store.diatonicScales)
        if (predicate (*scale))
            accepted.push_back (*scale);
    return accepted;
}

} // namespace ostrel::MusicTheory
