/** Stands in for a view whose screen is not built yet. */
export function ViewPlaceholder({ name }: { name: string }) {
  return (
    <div className="view-placeholder" data-placeholder={name}>
      {name}
    </div>
  );
}
