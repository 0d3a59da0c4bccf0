/*
 * Checks the exception texts from the bottom up: first the joining of parts, then the shortening
 * of type names, then the class name taken from a raising object, and at last the complete
 * messages of thrown exceptions. The small types in front exist only to supply type names of
 * different shapes. The closing tests also check that handlers pick an exception by its class and
 * that a copy keeps its message.
 */
#include <dsp/framework/AlgorithmExceptions.h>

#include <gtest/gtest.h>

#include <functional>

// Declarations are enough, because these types appear only as template arguments inside type names
// and no object of them is made.
template <class T> class Vector;
class ComplexVector;

namespace ostrel
{
struct RaisingNode
{
    // The virtual destructor makes the type polymorphic, which sends classNameOf into the branch
    // that applies typeid to the object itself.
    virtual ~RaisingNode() = default;
};
struct DerivedRaisingNode : RaisingNode
{
};
// Without a virtual function, typeid can report only the static type, so a pointer to this base
// hides the derived class.
struct PlainRaiser
{
};
struct PlainDerivedRaiser : PlainRaiser
{
};
template <class In, class Out> class RaisingWrapper
{
};
template <class T> class RaisingMulti
{
};
template <class T> class RaisingSpec
{
};
namespace Vendrall
{
// The nested namespace shows that only the "ostrel::" qualifier is dropped: "Vendrall::" must
// survive in the cleaned name.
struct RaisingPeaks
{
};
} // namespace Vendrall
} // namespace ostrel

namespace AE = ostrel::AlgorithmExceptions;

TEST (AlgorithmExceptions, FormatMessageWritesOnlyNonEmptyPartsWithTheirSeparators)
{
    struct Case
    {
        const char* className;
        const char* context;
        const char* text;
        const char* detail;
        const char* expected;
    };
    // The rows leave out different parts to show that a separator vanishes with its part. With
    // text "text", detail "detail" and context "ctx", the result is "text: detail (ctx)"; with all
    // parts empty it is an empty string.
    const Case cases[] = {
        {"Hopping", "", "Missing required parameter", "hopSize",
         "[Hopping] Missing required parameter: hopSize"},
        {"", "", "", "only the detail", "only the detail"},
        {"", "", "Some text", "", "Some text"},
        {"Hopping", "", "Instance is in an invalid state", "", "[Hopping] Instance is in an invalid state"},
        {"Hopping", "", "", "detail", "[Hopping] detail"},
        {"", "ctx", "text", "detail", "text: detail (ctx)"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (AE::formatMessage (c.className, c.context, c.text, c.detail), c.expected) << c.expected;
}

TEST (AlgorithmExceptions, CleanTypeNameRemovesKeywordsOurNamespaceAndBlanks)
{
    struct Case
    {
        const char* raw;
        const char* expected;
    };
    // Raw names are spelled out here, so these cases don't depend on how the compiler writes a
    // type name. In the nested template case, removing blanks also closes up "> > >" into ">>>".
    const Case cases[] = {
        {"class ostrel::Hopping", "Hopping"},
        {"class ostrel::MultiMonoAlgorithmWrapper<class Vector<float>,class ComplexVector>",
         "MultiMonoAlgorithmWrapper<Vector<float>,ComplexVector>"},
        {"class ostrel::Specification<class ostrel::MultiChannel<class Vector<float> > >",
         "Specification<MultiChannel<Vector<float>>>"},
        {"struct ostrel::Vendrall::PeakSpectrum", "Vendrall::PeakSpectrum"},
        {"class ", ""},
        {"", ""},
        // A removal that joins a new occurrence of the same part is repeated.
        {"ostrostrel::el::X", "X"},
    };
    for (const auto& c : cases)
    {
        // Cleaning works in place, hence a fresh modifiable copy for each case.
        std::string name = c.raw;
        AE::cleanTypeName (name);
        EXPECT_EQ (name, c.expected) << c.raw;
    }
}

TEST (AlgorithmExceptions, ClassNameComesFromTheRaisingObject)
{
    const ostrel::DerivedRaisingNode derived;
    // Both base pointers refer to derived objects, so the static and the dynamic type differ and
    // the two expectations can tell the branches apart.
    const ostrel::RaisingNode* asBase = &derived;
    const ostrel::PlainDerivedRaiser plainDerived;
    const ostrel::PlainRaiser* plainAsBase = &plainDerived;
    const ostrel::RaisingWrapper<Vector<float>, ComplexVector> wrapper;
    const ostrel::RaisingSpec<ostrel::RaisingMulti<Vector<float>>> spec;
    const ostrel::Vendrall::RaisingPeaks peaks;

    EXPECT_EQ (AE::classNameOf (asBase), "DerivedRaisingNode"); // most-derived class of a polymorphic object
    EXPECT_EQ (AE::classNameOf (plainAsBase), "PlainRaiser");   // static class otherwise
    EXPECT_EQ (AE::classNameOf (&wrapper), "RaisingWrapper<Vector<float>,ComplexVector>");
    EXPECT_EQ (AE::classNameOf (&spec), "RaisingSpec<RaisingMulti<Vector<float>>>");
    EXPECT_EQ (AE::classNameOf (&peaks), "Vendrall::RaisingPeaks");
    // The cast gives the null pointer a source type and so selects the template; a plain nullptr
    // would go to the separate nullptr_t overload.
    EXPECT_EQ (AE::classNameOf (static_cast<const ostrel::RaisingNode*> (nullptr)), "");
}

TEST (AlgorithmExceptions, EveryKindComposesItsTextAndIsCaughtAsErrorAndStdException)
{
    const ostrel::RaisingNode node;
    // A typed null selects the templated constructors at run time, unlike the literal nullptr;
    // both must give a message without a class prefix.
    const ostrel::RaisingNode* noNode = nullptr;

    struct Case
    {
        // Wrapping the throw in a callable lets each case raise its exception twice, once for each
        // handler type.
        std::function<void()> raise;
        const char* expected;
    };
    const Case cases[] = {
        {[&] { throw AE::InvalidArgument (nullptr, "channel index out of bounds"); },
         "Invalid argument(s) given: channel index out of bounds"},
        {[&] { throw AE::InvalidArgument ("channel index out of bounds"); },
         "Invalid argument(s) given: channel index out of bounds"},
        {[&] { throw AE::InvalidArgument (noNode, "x"); }, "Invalid argument(s) given: x"},
        {[&] { throw AE::InvalidState (&node, ""); }, "[RaisingNode] Instance is in an invalid state"},
        {[&] { throw AE::CannotPrepare (&node, "d"); }, "[RaisingNode] Cannot prepare instance: d"},
        {[&] { throw AE::CannotProcess (&node, "d"); }, "[RaisingNode] Instance cannot process: d"},
        {[&] { throw AE::CannotComputeAuxOutput (&node, "d"); },
         "[RaisingNode] Instance cannot compute aux output: d"},
        {[&] { throw AE::MissingRequiredParameter (&node, "hopSize"); },
         "[RaisingNode] Missing required parameter: hopSize"},
        {[&] { throw AE::InvalidParameterValue (&node, "hopSize", "value: 0; violated condition: > 0"); },
         "[RaisingNode] Invalid parameter value: key: hopSize; value: 0; violated condition: > 0"},
        // An empty reason still leaves the separator in place.
        {[&] { throw AE::InvalidParameterValue (&node, "hopSize", ""); },
         "[RaisingNode] Invalid parameter value: key: hopSize; "},
        {[&] { throw AE::Error (&node, "Cannot merge parameters", "Found non-compatible entries."); },
         "[RaisingNode] Cannot merge parameters: Found non-compatible entries."},
    };
    for (const auto& c : cases)
    {
        try
        {
            c.raise();
            // ADD_FAILURE records the problem and carries on, so the remaining cases still run;
            // FAIL would leave the test here.
            ADD_FAILURE() << "nothing thrown for " << c.expected;
        }
        catch (const AE::Error& e)
        {
            EXPECT_STREQ (e.what(), c.expected);
        }
        // The second round catches through std::exception and shows that what() gives the same
        // text through the standard base.
        try
        {
            c.raise();
        }
        catch (const std::exception& e)
        {
            EXPECT_STREQ (e.what(), c.expected);
        }
    }
}

TEST (AlgorithmExceptions, KindsAreDistinguishedByClass)
{
    // This kind has no nullptr_t constructor, and a bare nullptr gives the template nothing to
    // deduce Source from, so the null must be typed.
    EXPECT_THROW (throw AE::MissingRequiredParameter (static_cast<const ostrel::RaisingNode*> (nullptr), "k"),
                  AE::MissingRequiredParameter);
    // Handlers are tried in order, so the wrong kind comes first: it would catch the exception if
    // CannotPrepare were derived from CannotProcess.
    try
    {
        throw AE::CannotPrepare ("d");
    }
    catch (const AE::CannotProcess&)
    {
        FAIL() << "caught by another kind";
    }
    catch (const AE::CannotPrepare& e)
    {
        const AE::CannotPrepare copy (e); // the run time copies thrown exceptions
        EXPECT_STREQ (copy.what(), "Cannot prepare instance: d");
    }
}
