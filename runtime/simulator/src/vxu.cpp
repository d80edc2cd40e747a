#include "kova/vxu.h"

#include <atomic>

#include "../kernels/kernel_call.h"

namespace kova {

void VXU::Run(VXU& object, std::uint32_t core_number, std::uint8_t* banks[VXU_BANKS]) {
  object.core_number = core_number;
  object.vxu_interproc = reinterpret_cast<ddr::VXUInterproc*>(banks[0]);
  for (std::uint32_t b = FIRST_WORKING_BANK; b < VXU_BANKS; ++b) {
    object.working_banks[b - FIRST_WORKING_BANK] = reinterpret_cast<float*>(banks[b]);
  }
  ddr::VXUInterproc& interproc = *object.vxu_interproc;
  // Published before the server first counts itself in; the host may read
  // the record meanwhile.
  std::atomic_ref<ddr::ConvolutionPart>(interproc.convolution_part)
      .store(&ConvolutionPart, std::memory_order_relaxed);
  std::atomic_ref<void*>(interproc.core_object).store(&object, std::memory_order_relaxed);
  for (;;) {
    interproc.cpu_vxu_sync.Sync(VXU_SYNC_NUM);  // wait for a request
    const Kernel kernel = FindKernel(interproc.rpc.function);
    // Leaving without the completing Sync is the protocol for these codes.
    if (kernel == nullptr) return;
    kernel(KernelCall{interproc.rpc.params, object});
    interproc.cpu_vxu_sync.Sync(VXU_SYNC_NUM);  // report completion
  }
}

}  // namespace kova
