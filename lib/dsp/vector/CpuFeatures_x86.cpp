// Processor features for the kernel level, read with CPUID and XGETBV.

#include <dsp/vector/VectorLib.h>

#include <cpuid.h>

namespace
{
constexpr std::uint32_t ecxSse3 = 1u << 0;
constexpr std::uint32_t ecxSse42 = 1u << 20;
constexpr std::uint32_t ecxOsxsave = 1u << 27;
constexpr std::uint32_t ecxAvx = 1u << 28;
constexpr std::uint32_t edxSse2 = 1u << 26;
// XCR0: the operating system saves the XMM (bit 1) and YMM (bit 2) registers.
constexpr std::uint64_t xcr0XmmYmm = (1u << 1) | (1u << 2);

std::uint64_t readXcr0()
{
    std::uint32_t eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<std::uint64_t> (edx) << 32) | eax;
}
} // namespace

OstfCpuFlags ostfCpuFlagsFromRegisters (const OstfCpuRegisters& regs)
{
    OstfCpuFlags flags;
    flags.sse2 = (regs.cpuid1Edx & edxSse2) != 0;
    flags.sse3 = (regs.cpuid1Ecx & ecxSse3) != 0;
    flags.sse42 = (regs.cpuid1Ecx & ecxSse42) != 0;
    flags.avx = (regs.cpuid1Ecx & ecxAvx) != 0 && (regs.cpuid1Ecx & ecxOsxsave) != 0 &&
                (regs.xcr0 & xcr0XmmYmm) == xcr0XmmYmm;
    return flags;
}

OstfCpuFlags ostfQueryCpuFlags()
{
    OstfCpuRegisters regs;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid (1, &eax, &ebx, &ecx, &edx) == 0)
        return {};
    regs.cpuid1Ecx = ecx;
    regs.cpuid1Edx = edx;
    // XGETBV faults unless the operating system has enabled it (OSXSAVE).
    if ((ecx & ecxOsxsave) != 0)
        regs.xcr0 = readXcr0();
    return ostfCpuFlagsFromRegisters (regs);
}
