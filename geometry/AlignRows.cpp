// Compiled once per instruction set (Highway's foreach_target) with floating-point contraction
// off (geometry/CMakeLists.txt): no target may fuse a multiply and an add that the one-pixel form
// keeps apart.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "geometry/AlignRows.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

#include "geometry/AlignRows.h"

HWY_BEFORE_NAMESPACE();
namespace kv {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

size_t MapAlignRowImpl(const AlignRowPlan& plan, const AlignRow& row, const AlignColumns& columns, size_t n,
                       float* HWY_RESTRICT xs, float* HWY_RESTRICT ys) {
  using D = hn::ScalableTag<double>;
  using DF = hn::Rebind<float, D>;
  using V = hn::Vec<D>;
  const D d;
  const DF df;
  const size_t step = hn::Lanes(d);
  const V rowY = hn::Set(d, row.y), yTanR = hn::Set(d, row.yTanR), yTanL = hn::Set(d, row.yTanL);
  const V below = hn::Set(d, row.below), above = hn::Set(d, row.above);
  const V cosA = hn::Set(d, plan.cos), sinA = hn::Set(d, plan.sin);
  const V e = hn::Set(d, plan.e), dist = hn::Set(d, plan.dist), one = hn::Set(d, 1.0), two = hn::Set(d, 2.0);
  const V nScale = hn::Set(d, plan.n), xShrink = hn::Set(d, plan.xShrink);
  const V x0 = hn::Set(d, plan.x0), dx = hn::Set(d, plan.dx), y0 = hn::Set(d, plan.y0), dy = hn::Set(d, plan.dy);
  size_t i = 0;
  for (; i + step <= n; i += step) {
    // Keystone, then rotation.
    const V cx = hn::LoadU(d, columns.x + i);
    const V ky = hn::Add(hn::Add(rowY, hn::Mul(hn::LoadU(d, columns.xTanU + i), below)),
                         hn::Mul(hn::LoadU(d, columns.xTanO + i), above));
    const V kx = hn::Sub(hn::Sub(cx, hn::Mul(yTanR, hn::LoadU(d, columns.right + i))),
                         hn::Mul(yTanL, hn::LoadU(d, columns.left + i)));
    V x = hn::Sub(hn::Mul(kx, cosA), hn::Mul(ky, sinA));
    V y = hn::Add(hn::Mul(kx, sinA), hn::Mul(ky, cosA));
    if (plan.radial) {
      const V r = hn::Sqrt(hn::Add(hn::Mul(x, x), hn::Mul(y, y)));
      const V rho = hn::Div(r, e);
      V rb = rho;
      for (int k = 0; k < plan.boostCount; ++k) {
        rb = hn::Mul(rb, hn::Add(hn::Mul(hn::Sub(hn::Mul(rb, rb), one), dist), one));
        rb = hn::IfThenElse(hn::Ge(rb, two), two, rb);
      }
      const V L = hn::Mul(hn::Mul(e, rb), hn::Add(hn::Mul(hn::Sub(hn::Mul(rb, rb), one), dist), one));
      const V ny = hn::Mul(L, hn::Div(y, r));
      const V nx = plan.panorama ? hn::Mul(x, hn::Sub(nScale, hn::Div(hn::Mul(hn::Abs(x), xShrink), e)))
                                 : hn::Mul(L, hn::Div(x, r));
      const auto moved = hn::Gt(rho, hn::Zero(d));  // the centre itself stays
      x = hn::IfThenElse(moved, nx, x);
      y = hn::IfThenElse(moved, ny, y);
    }
    hn::StoreU(hn::DemoteTo(df, hn::Sub(hn::Add(x0, x), dx)), df, xs + i);
    hn::StoreU(hn::DemoteTo(df, hn::Sub(hn::Add(y0, y), dy)), df, ys + i);
  }
  return i;
}

int64_t AlignRowsTargetImpl() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace kv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kv {

HWY_EXPORT(MapAlignRowImpl);
HWY_EXPORT(AlignRowsTargetImpl);

size_t MapAlignRow(const AlignRowPlan& plan, const AlignRow& row, const AlignColumns& columns, size_t n, float* xs,
                   float* ys) {
  return HWY_DYNAMIC_DISPATCH(MapAlignRowImpl)(plan, row, columns, n, xs, ys);
}

const char* AlignRowsTarget() { return hwy::TargetName(HWY_DYNAMIC_DISPATCH(AlignRowsTargetImpl)()); }

}  // namespace kv
#endif  // HWY_ONCE
