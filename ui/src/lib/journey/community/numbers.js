// A record's number as the pages read it: a finite number, else 0.
export function numberOr0(value) {
  const number = Number(value);
  return Number.isFinite(number) ? number : 0;
}
